// What a run could not do as asked, gathered while it goes (by the scan, the
// clearing and the worker) and told once at its end: files left out with
// the system's reason, a target not emptied or emptied only in part, a
// folder that could not be read or went away, copies that could not be put
// on the disk.
#pragma once

#include <string>
#include <vector>

#include "platform/os.h"

// A file the run could not handle, with the reason in words.
struct FileFailure {
  std::string name;
  std::string reason;
};

// What became of the clearing: not asked for, done, or left out because the
// target is, or may be, the source folder itself, cannot be written to, or
// could not be read or reached (clearError says why).
enum ClearOutcome {
  kClearNotAsked,
  kClearDone,
  kClearSkippedSameFolder,
  kClearSkippedCannotTell,
  kClearSkippedNotWritable,
  kClearFailed,
};

// A folder that went away during the copy (its path leads elsewhere now, or
// nowhere), which ended the copy.
enum GoneFolder { kNoFolderGone, kSourceGone, kTargetGone };

struct RunReport {
  // Why the source folder could not be read, or kNoError.
  FileError sourceError = kNoError;
  // Another run was copying into the target folder: nothing was touched.
  bool targetInUse = false;
  // Listed files that could not be copied (no copy of them stands) and files
  // of the source that could not be listed, in the order met; unlisted counts
  // the latter.
  std::vector<FileFailure> copyFailures;
  unsigned unlisted = 0;
  // Copies that stand but could not be verified on the disk, and copies that
  // stand without their source's last write time.
  std::vector<FileFailure> unverified;
  std::vector<FileFailure> timeLost;
  ClearOutcome clearing = kClearNotAsked;
  FileError clearError = kNoError;
  // Files that clearing kept because they are, or may be, files of the
  // source, and files it could not delete.
  unsigned keptInTarget = 0;
  std::vector<FileFailure> deleteFailures;
  // The folder that went away, and how many files were then not copied.
  GoneFolder gone = kNoFolderGone;
  unsigned leftUncopied = 0;
  // Why the copies could not all be put on the disk, or kNoError.
  FileError flushError = kNoError;
  // How the copy ended: stopped by the person or not, how many copies stand
  // (kept counts those that were there already, whole), how many of them
  // read back from the disk the same as their source, and whether there was
  // no memory to check them at all.
  bool stopped = false;
  unsigned copied = 0;
  unsigned kept = 0;
  unsigned verified = 0;
  bool checkSkipped = false;
};
// Written by the main thread before the worker starts and after it has
// ended, and by the worker between; never by both at once.
extern RunReport Report;

// Notes a file that could not be copied, or (unlisted) not even listed.
void RecordFailure(const char* name, FileError error, bool unlisted = false);
// Notes a copy that stands but could not be verified, or lost its write time.
void RecordUnverified(const char* name, FileError error);
void RecordTimeLost(const char* name);
// Notes a file of the target that emptying it could not delete.
void RecordDeleteFailure(const char* name, FileError error);
// The reason in words, the system's own text where it has one.
std::string Reason(FileError error);
