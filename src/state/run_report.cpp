/*
 * Holds the run's single Report. Each Record function appends a name and its reason in words to
 * one of its lists, in call order.
 */
#include "run_report.h"

RunReport Report;

std::string Reason(FileError error) {
  char reason[128];
  DescribeFileError(error, reason, sizeof reason);
  return reason;
}

void RecordFailure(const char* name, FileError error, bool unlisted) {
  Report.copyFailures.push_back({name, Reason(error)});
  if (unlisted) Report.unlisted++;
}

void RecordUnverified(const char* name, FileError error) { Report.unverified.push_back({name, Reason(error)}); }

void RecordTimeLost(const char* name) { Report.timeLost.push_back({name, "the target's file system did not keep it"}); }

void RecordDeleteFailure(const char* name, FileError error) { Report.deleteFailures.push_back({name, Reason(error)}); }
