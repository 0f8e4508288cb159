#include "run_report.h"

RunReport Report;

namespace {
FileFailure Failure(const char* name, FileError error) {
  char reason[128];
  DescribeFileError(error, reason, sizeof reason);
  return FileFailure{name, reason};
}
}  // namespace

void RecordFailure(const char* name, FileError error, bool unlisted) {
  Report.copyFailures.push_back(Failure(name, error));
  if (unlisted) Report.unlisted++;
}

void RecordUnverified(const char* name, FileError error) { Report.unverified.push_back(Failure(name, error)); }

void RecordTimeLost(const char* name) { Report.timeLost.push_back({name, "the target's file system did not keep it"}); }

void RecordDeleteFailure(const char* name, FileError error) { Report.deleteFailures.push_back(Failure(name, error)); }

bool RunFellShort() {
  return Report.targetInUse || !Report.copyFailures.empty() || !Report.unverified.empty() ||
         !Report.timeLost.empty() || Report.checkSkipped || !Report.deleteFailures.empty() || Report.keptInTarget > 0 ||
         Report.sourceError != kNoError || Report.gone != kNoFolderGone || Report.flushError != kNoError ||
         (Report.clearing != kClearNotAsked && Report.clearing != kClearDone);
}
