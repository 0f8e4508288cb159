/*
 * Keeps the report as separate globals. Failure turns an error into words through a 128-byte
 * buffer, and each Record function appends a name with its reason. RunFellShort tells whether
 * anything needs reporting.
 */
#include "run_report.h"

std::vector<FileFailure> CopyFailures;
unsigned UnlistedCount = 0;
std::vector<FileFailure> DeleteFailures;
ClearOutcome ClearResult = kClearNotAsked;
FileError ClearError = kNoError;
unsigned KeptInTarget = 0;
FileError SourceError = kNoError;
GoneFolder FolderGone = kNoFolderGone;
unsigned LeftUncopied = 0;
FileError FlushError = kNoError;

namespace {
FileFailure Failure(const char* name, FileError error) {
  char reason[128];
  DescribeFileError(error, reason, sizeof reason);
  return FileFailure{name, reason};
}
}  // namespace

void ResetRunReport() {
  CopyFailures.clear();
  DeleteFailures.clear();
  // Everything returns to the values of the definitions above.
  UnlistedCount = KeptInTarget = LeftUncopied = 0;
  ClearResult = kClearNotAsked;
  FolderGone = kNoFolderGone;
  SourceError = FlushError = ClearError = kNoError;
}

void RecordFailure(const char* name, FileError error, bool unlisted) {
  CopyFailures.push_back(Failure(name, error));
  // An unlisted file is still pushed into CopyFailures; UnlistedCount only says how many entries
  // are of that kind.
  if (unlisted) UnlistedCount++;
}

void RecordDeleteFailure(const char* name, FileError error) { DeleteFailures.push_back(Failure(name, error)); }

// Only kClearNotAsked and kClearDone leave nothing to tell about clearing.
bool RunFellShort() {
  return !CopyFailures.empty() || !DeleteFailures.empty() || KeptInTarget > 0 || SourceError != kNoError ||
         FolderGone != kNoFolderGone || FlushError != kNoError ||
         (ClearResult != kClearNotAsked && ClearResult != kClearDone);
}
