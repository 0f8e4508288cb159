#include <cstring>

#include "copy_worker.h"
#include "filelist/filelist.h"
#include "platform/text.h"
#include "state/shared_state.h"

namespace {
// Five digits up to 99,999 files; beyond, as many as the largest number
// needs, for every copy of the run, so that the names still list in the
// order of their numbers.
int SequenceDigits() {
  int digits = 5;
  for (unsigned largest = FileCount > 0 ? static_cast<unsigned>(FileCount) - 1 : 0; largest >= 100000; largest /= 10)
    digits++;
  return digits;
}
}  // namespace

bool ComposeTargetName(char* buffer, size_t size, unsigned sequence, PackedDateTime stamp, const char* name) {
  // Composed in the room the folder leaves, so that the path fits too.
  const size_t folder = strlen(TargetFolder);
  return folder < size &&
         FormatText(buffer, size - folder, "%0*u_%04u_%02u_%02u_%02u_%02u_%s", SequenceDigits(), sequence, StampYear(stamp),
                    StampMonth(stamp), StampDay(stamp), StampHour(stamp), StampMinute(stamp), name);
}
