// What a run could not do as asked, gathered while it goes and told once at
// its end: files left out with the system's reason, a target not emptied or
// emptied only in part, a folder that could not be read or went away, copies
// that could not be put on the disk.
#pragma once

#include <string>
#include <vector>

#include "platform/os.h"

// A file the run could not handle, with the reason in words.
struct FileFailure {
  std::string name;
  std::string reason;
};
// Listed files that could not be copied and files of the source that could
// not be listed, in the order met. Written by the scan and the worker; read
// once the worker has ended.
extern std::vector<FileFailure> CopyFailures;
// How many of them are files that the scan could not list.
extern unsigned UnlistedCount;
// Files of the target that emptying it could not delete.
extern std::vector<FileFailure> DeleteFailures;

// What became of the clearing: not asked for, done, or left out because the
// target is, or may be, the source folder itself, cannot be written to, or
// could not be read or reached (ClearError says why).
enum ClearOutcome {
  kClearNotAsked,
  kClearDone,
  kClearSkippedSameFolder,
  kClearSkippedCannotTell,
  kClearSkippedNotWritable,
  kClearFailed,
};
extern ClearOutcome ClearResult;
extern FileError ClearError;
// Files that clearing kept because they are, or may be, files of the source.
extern unsigned KeptInTarget;
// Why the source folder could not be read, or kNoError.
extern FileError SourceError;
// A folder that went away during the copy (its path leads elsewhere now, or
// nowhere), which ended the copy, and how many files were then not copied.
enum GoneFolder { kNoFolderGone, kSourceGone, kTargetGone };
extern GoneFolder FolderGone;
extern unsigned LeftUncopied;
// Why the copies could not all be put on the disk, or kNoError.
extern FileError FlushError;

// Forgets everything of an earlier run.
void ResetRunReport();
// Notes a file that could not be copied, or (unlisted) not even listed.
void RecordFailure(const char* name, FileError error, bool unlisted);
// Notes a file of the target that emptying it could not delete.
void RecordDeleteFailure(const char* name, FileError error);
// Whether there is anything to tell.
bool RunFellShort();
