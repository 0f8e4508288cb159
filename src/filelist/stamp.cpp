#include <cstring>
#include <initializer_list>

#include "filelist.h"

namespace {
int64_t DayOf(FileTime local) {
  int64_t day = local / kFileTimeDay;
  return local % kFileTimeDay < 0 ? day - 1 : day;
}
}  // namespace

bool KeepsAccessDatesOnly(const char* fileSystem) {
  for (const char* family : {"FAT", "FAT12", "FAT16", "FAT32"})
    if (strcmp(fileSystem, family) == 0) return true;
  return false;
}

PackedDateTime StampFromTimes(const FileTimes& times, bool accessDatesOnly) {
  FileTime creation, access, write;
  if (!ToLocalFileTime(times.creation, &creation) || !ToLocalFileTime(times.access, &access) ||
      !ToLocalFileTime(times.write, &write))
    return 0;
  FileTime earliest = CompareFileTimes(creation, access) < 0 ? creation : access;
  if (CompareFileTimes(write, earliest) < 0) earliest = write;
  // An access kept as a date says nothing of the time of day: on the day that
  // creation or last write already give to the minute, it is left out. It is
  // a date on such a file system, or where it is exactly midnight, which an
  // access kept to the full resolution practically never is.
  FileTime known = CompareFileTimes(creation, write) < 0 ? creation : write;
  const bool dateOnly = accessDatesOnly || access % kFileTimeDay == 0;
  if (dateOnly && DayOf(access) == DayOf(known)) earliest = known;
  uint16_t date, time;
  if (!ToFatDateTime(earliest, &date, &time)) return 0;
  PackedDateTime stamp = (static_cast<PackedDateTime>(date) << 16) | time;
  return (stamp >> 25) == 0 ? 0 : stamp;
}
