#include "filelist/filelist.h"
#include "platform/text.h"
#include "run.h"
#include "state/run_report.h"
#include "state/shared_state.h"

namespace {
// Why the target is not to be emptied at all, or kClearDone.
ClearOutcome MayClear() {
  // While its path leads to the folder that was chosen, and to no other.
  if ((Report.clearError = CheckHeldFolder(HeldTarget)) != kNoError) return kClearFailed;
  // The source's files were listed but not yet copied: the source folder
  // itself, by whatever path, is never cleared, nor one that cannot be told
  // apart from it.
  switch (CompareFolders(HeldSource, HeldTarget, &Report.clearError)) {
    case kSameFolder: return kClearSkippedSameFolder;
    case kOtherFolder: return kClearDone;
    case kCannotTell: break;
  }
  return Report.clearError != kNoError && RefusesWrites(HeldTarget, Report.clearError) ? kClearSkippedNotWritable
                                                                          : kClearSkippedCannotTell;
}
}  // namespace

void ClearTargetFolder() {
  // A target that could not be opened (it is not there) holds nothing.
  if (HeldTarget.handle == kNotHeld) return;
  if ((Report.clearing = MayClear()) != kClearDone) return;
  rt::FindRecord found;
  int more = rt::FindFirstEntry(HeldTarget, &found, 0);
  for (; more == 0; more = rt::FindNextEntry(&found)) {
    // A name too long for the clearing's paths is kept and told, as the
    // copy keeps to the same room.
    char path[300];
    if (!FormatText(path, sizeof path, "%s%s", TargetFolder, found.name)) {
      RecordDeleteFailure(found.name, kNameTooLong);
      continue;
    }
    // A file that cannot be looked at, or that is or may be a listed file
    // seen through another path, is kept.
    FileIdentity identity;
    FileError error = ReadEntryIdentity(HeldTarget, found.name, &identity);
    if (error != kNoError || MayBeListedFile(identity, found.name)) {
      if (!IsMissingError(error)) Report.keptInTarget++;
      continue;
    }
    // Read-only files stay, as do links (no ordinary file) and files gone
    // meanwhile; the folder gone from its path ends the clearing.
    error = DeleteEntry(HeldTarget, found.name, identity);
    if (error == kFolderGone) {
      Report.clearing = kClearFailed;
      Report.clearError = error;
      rt::EndEntrySearch(&found);
      return;
    }
    if (error != kNoError && error != kReadOnlyKept && error != kNotOrdinaryFile && !IsMissingError(error))
      RecordDeleteFailure(found.name, error);
  }
  // A listing cut short leaves files that were never looked at.
  if (found.error != kNoError) {
    Report.clearing = kClearFailed;
    Report.clearError = found.error;
  }
}
