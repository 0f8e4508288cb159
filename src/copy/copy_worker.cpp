#include "copy_worker.h"

#include <cstring>

#include "filelist/list_walk.h"
#include "progress.h"
#include "platform/text.h"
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

// Copies one listed file under its new name. Paths that do not fit their
// buffers are never cut short: the file is not copied. A copy may replace a
// file of its new name, but never one of the listed files, which may not
// have been copied yet: a source file in the target folder itself, one that
// a source link leads to, or the same seen through a share or a view of the
// source, under whatever name.
FileError CopyOne(unsigned sequence, const FileEntry& entry, const char* name) {
  char source[300], target[300];
  if (!FormatText(source, sizeof source, "%s%s", SourceFolder, name) ||
      !ComposeTargetName(target, sizeof target, sequence, entry.stamp, name))
    return kNameTooLong;
  KeepSourceAhead(sequence, name);
  return CopyWholeFile(HeldSource, name, HeldTarget, target + strlen(TargetFolder), CheckAgainstListedFiles);
}

}  // namespace

void CopyWorker(void* dialog) {
  SetProgressRange(dialog, 0, ProgressHighBound(FileCount));
  if (HeldTarget.handle != kNotHeld) BeginCopies(HeldTarget);
  NextReadAhead = 0;
  unsigned sequence = 0, copied = 0;
  ForEachListedFile([&](const FileEntry& entry, const char* name) {
    // The stop test comes before each file; a stop never interrupts a copy.
    if (CopyRunning != 1) return false;
    SetProgressPosition(dialog, sequence);
    char caption[300];
    FormatText(caption, sizeof caption, "Copy File No: %u of %u", sequence + 1, static_cast<unsigned>(FileCount));
    SetDialogCaption(dialog, caption);
    // The copies go into the folder that was chosen, or nowhere; a source
    // that went away (a card pulled out) ends the copy rather than failing
    // each file left.
    FileError error = kFolderGone;
    if (CheckHeldFolder(HeldTarget) != kNoError) Report.gone = kTargetGone;
    else if ((error = CopyOne(sequence, entry, name)) == kFolderGone) Report.gone = kSourceGone;
    if (Report.gone != kNoFolderGone) {
      Report.leftUncopied = static_cast<unsigned>(FileCount) - sequence;
      return false;
    }
    sequence++;
    if (error == kNoError) copied++;
    else RecordFailure(name, error, false);
    return true;
  });
  // Before the run says it is done, its copies are on the disk.
  if (copied > 0) Report.flushError = FlushCopies(HeldTarget);
  CopyRunning = 0;
  // A target gone from its path is not shown: the path leads elsewhere now.
  if (Report.gone != kTargetGone) OpenFolderInBrowser(dialog, TargetFolder);
  SendDialogCommand(dialog, kCommandCancel);
  rt::EndThread();
}
