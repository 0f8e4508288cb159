#include "copy_worker.h"

#include <chrono>
#include <cstring>

#include "filelist/list_walk.h"
#include "platform/text.h"
#include "progress.h"
#include "state/run_report.h"
#include "state/shared_state.h"
#include "ui/ui.h"

namespace {
bool KeepCopying() { return CopyRunning == 1; }

// The copy takes the files in date order, which on a disk is a random one:
// where they have left memory, the source is read ahead in its disk order
// first. It is looked at before the first copy and every kLookEvery files,
// and read ahead at most once a quarter of the list, so a source larger than
// memory is not read over and over.
constexpr unsigned kLookEvery = 1024;
unsigned NextReadAhead;

void KeepSourceAhead(unsigned sequence, const char* name) {
  if (sequence % kLookEvery != 0 || sequence < NextReadAhead || IsFileInMemory(HeldSource, name)) return;
  ReadAheadFolder(HeldSource, KeepCopying);
  NextReadAhead = sequence + static_cast<unsigned>(FileCount) / 4;
}

// The bytes of the phase in hand, told beside the caption a few times a
// second, also within a large file.
using Clock = std::chrono::steady_clock;
WindowHandle noteDialog;
uint64_t doneBytes, totalBytes;
Clock::time_point phaseStart, lastNote;

void StartPhase(WindowHandle dialog, uint64_t total) {
  noteDialog = dialog;
  doneBytes = 0;
  totalBytes = total;
  phaseStart = Clock::now();
  lastNote = Clock::time_point{};
}

void AddBytes(uint64_t bytes) {
  doneBytes += bytes;
  const Clock::time_point now = Clock::now();
  if (now - lastNote < std::chrono::milliseconds(250)) return;
  lastNote = now;
  const double seconds = std::chrono::duration<double>(now - phaseStart).count();
  const uint64_t total = totalBytes < doneBytes ? doneBytes : totalBytes;
  SetProgressNote(noteDialog, ProgressNote(doneBytes, total, seconds).c_str());
}

void ShowFile(WindowHandle dialog, const char* what, unsigned index, unsigned count) {
  SetProgressPosition(dialog, index);
  char caption[300];
  FormatText(caption, sizeof caption, "%s File No: %u of %u", what, index + 1, count);
  SetDialogCaption(dialog, caption);
}

// Copies one listed file under its new name. Paths that do not fit their
// buffers are never cut short: the file is not copied. A copy may replace a
// file of its new name, but never one of the listed files, which may not
// have been copied yet: a source file in the target folder itself, one that
// a source link leads to, or the same seen through a share or a view of the
// source, under whatever name.
FileError CopyOne(unsigned sequence, const FileEntry& entry, const char* name, CopyTally* tally) {
  char source[300], target[300];
  if (!FormatText(source, sizeof source, "%s%s", SourceFolder, name) ||
      !ComposeTargetName(target, sizeof target, sequence, entry.stamp, name))
    return kNameTooLong;
  KeepSourceAhead(sequence, name);
  return CopyWholeFile(HeldSource, name, HeldTarget, target + strlen(TargetFolder), CheckAgainstListedFiles, tally);
}

// What each copy left for the check: its source's checksum and the copy's
// file number, 0 where no copy was made. Nothing is checked where there was
// no memory to keep them.
struct Made {
  uint64_t checksum, number;
};

// The copy of every listed file in date order, until the end or a stop.
void CopyFiles(WindowHandle dialog, Made* made) {
  StartPhase(dialog, ListedBytes);
  unsigned sequence = 0;
  ForEachListedFile([&](const FileEntry& entry, const char* name) {
    // The stop test comes before each file; a stop never interrupts a copy.
    if (CopyRunning != 1) {
      Report.stopped = true;
      return false;
    }
    ShowFile(dialog, "Copy", sequence, static_cast<unsigned>(FileCount));
    // The copies go into the folder that was chosen, or nowhere; a source
    // that went away (a card pulled out) ends the copy rather than failing
    // each file left.
    CopyTally tally = {AddBytes, 0, 0};
    FileError error = kFolderGone;
    if (CheckHeldFolder(HeldTarget) != kNoError) Report.gone = kTargetGone;
    else if ((error = CopyOne(sequence, entry, name, &tally)) == kFolderGone) Report.gone = kSourceGone;
    if (Report.gone != kNoFolderGone) {
      Report.leftUncopied = static_cast<unsigned>(FileCount) - sequence;
      return false;
    }
    if (error == kNoError) {
      Report.copied++;
      if (made != nullptr) made[sequence] = Made{tally.checksum, tally.number};
    } else {
      RecordFailure(name, error, false);
    }
    sequence++;
    return true;
  });
}

// Once every copy is on the disk, each is read back from it and compared
// with its source: a stick that writes over its own first files shows it only
// now. A copy that reads back different is removed, and told.
void CheckCopies(WindowHandle dialog, const Made* made) {
  SetProgressRange(dialog, 0, ProgressHighBound(static_cast<int32_t>(Report.copied)));
  StartPhase(dialog, doneBytes);
  const unsigned copies = Report.copied;
  unsigned sequence = 0, index = 0;
  ForEachListedFile([&](const FileEntry& entry, const char* name) {
    const Made& copy = made[sequence];
    char target[300];
    const bool composed = ComposeTargetName(target, sizeof target, sequence++, entry.stamp, name);
    if (copy.number == 0 || !composed) return true;
    if (CopyRunning != 1) {
      Report.stopped = true;
      return false;
    }
    ShowFile(dialog, "Verify", index++, copies);
    // The copies are read from the disk in the order they lie on it.
    if (index == 1) ReadAheadFolder(HeldTarget, KeepCopying, true);
    const CopyTally tally = {nullptr, copy.checksum, copy.number};
    FileError error = VerifyCopy(HeldTarget, target + strlen(TargetFolder), tally, AddBytes);
    if (error == kNoError) {
      Report.verified++;
      return true;
    }
    if (error == kCopyDiffers) Report.copied--;
    char reason[128] = "";
    DescribeFileError(error, reason, sizeof reason);
    const bool unread = error != kCopyDiffers && error != kCopyNotRemoved && error != kCopyReplaced;
    RecordFailure(name, std::string(unread ? "could not be read back: " : "") + reason);
    return true;
  });
  Report.checked = !Report.stopped;
}
}  // namespace

void CopyWorker(void* dialog) {
  SetProgressRange(dialog, 0, ProgressHighBound(FileCount));
  if (HeldTarget.handle != kNotHeld) BeginCopies(HeldTarget);
  NextReadAhead = 0;
  BlockHandle tallies = FileCount > 0 ? AllocBlock(static_cast<size_t>(FileCount) * sizeof(Made)) : nullptr;
  Made* made = tallies != nullptr ? static_cast<Made*>(LockBlock(tallies)) : nullptr;
  CopyFiles(dialog, made);
  // Before the run says it is done, its copies are on the disk.
  if (Report.copied > 0) {
    SetProgressNote(dialog, "Writing the copies to the disk");
    Report.flushError = FlushCopies(HeldTarget);
  }
  if (Report.copied > 0 && made != nullptr && CopyRunning == 1 && Report.gone == kNoFolderGone)
    CheckCopies(dialog, made);
  if (tallies != nullptr) {
    UnlockBlock(tallies);
    FreeBlock(tallies);  // not the list's memory: a block that cannot be given back is only lost
  }
  CopyRunning = 0;
  // A target gone from its path is not shown: the path leads elsewhere now.
  if (Report.gone != kTargetGone) OpenFolderInBrowser(dialog, TargetFolder);
  SendDialogCommand(dialog, kCommandCancel);
  rt::EndThread();
}
