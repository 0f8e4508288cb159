// The directory search over POSIX folders. A name that begins with '.' is a
// hidden entry; anything that is neither a regular file nor a folder (device,
// socket, fifo, dangling link) is a system entry. Neither ever matches.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "os.h"
#include "posix_entry_times.h"

namespace {
struct Search {
  DIR* dir;
  unsigned mask;
};

constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_ATIME | STATX_MTIME | STATX_BTIME | STATX_SIZE;

// Fills the record with the next matching entry; false when none is left,
// with the record's error set where the folder could not be read on.
bool NextMatch(Search* search, rt::FindRecord* record) {
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(search->dir);
    if (entry == nullptr) {
      record->error = errno;
      return false;
    }
    const char* name = entry->d_name;
    if (name[0] == '.') continue;
    size_t length = strlen(name);
    if (length >= sizeof record->name) continue;
    // One look at each entry: its type for the match, its times for the
    // search's own date and for the stamp that the scan makes of them.
    struct statx info;
    memcpy(record->name, name, length + 1);
    record->entryError = kNoError;
    if (statx(dirfd(search->dir), name, AT_NO_AUTOMOUNT, kWanted, &info) != 0) {
      // Gone meanwhile, or a broken link: no file there. Anything else is an
      // entry that cannot be looked at, which is told where asked for.
      if (errno == ENOENT || errno == ELOOP || (search->mask & rt::kFaultyEntries) == 0) continue;
      record->entryError = errno;
      record->date = record->time = 0;
      return true;
    }
    if (!S_ISREG(info.stx_mode)) continue;
    record->times = TimesFromStatx(info);
    record->size = info.stx_size;
    FileTime local;
    if (!ToLocalFileTime(record->times.write, &local) || !ToFatDateTime(local, &record->date, &record->time))
      record->date = record->time = 0;
    return true;
  }
}

}  // namespace

namespace rt {

int FindFirstEntry(const HeldFolder& folder, FindRecord* record, unsigned mask) {
  record->state = nullptr;
  record->error = kNoError;
  // A listing of its own, so that searches of one folder do not share a place.
  int fd = openat(static_cast<int>(folder.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    // Only a folder read to its end holds no files; one that cannot be
    // opened (gone, or a view that lost it) is told.
    record->error = errno;
    if (fd >= 0) close(fd);
    return -1;
  }
  record->state = new Search{dir, mask};
  return FindNextEntry(record);
}

int FindNextEntry(FindRecord* record) {
  Search* search = static_cast<Search*>(record->state);
  if (search == nullptr) return -1;
  if (NextMatch(search, record)) return 0;
  EndEntrySearch(record);
  return -1;
}

void EndEntrySearch(FindRecord* record) {
  Search* search = static_cast<Search*>(record->state);
  if (search != nullptr) closedir(search->dir);
  delete search;
  record->state = nullptr;
}

}  // namespace rt
