/*
 * Turns a FileError into words for the user. The program's own negative reasons are looked up in a
 * fixed table of texts, and any other value is handed to DescribeSystemError for the system's
 * text. Either way, the text is cut to fit the buffer.
 */
#include <cstdio>

#include "os.h"
#include "system_error.h"

namespace {
// The program's own reasons, in its words.
struct OwnReason {
  FileError error;
  const char* text;
};
constexpr OwnReason kOwnReasons[] = {
    {kNameTooLong, "name too long"},
    {kNotOrdinaryFile, "not an ordinary file"},
    {kNameHeldByListed, "its new name is held by a file of the source, which is kept"},
    {kNameNotInCodePage, "its name cannot be written in this system's code page"},
    {kFolderGone, "its path no longer leads to the folder that was chosen"},
    {kFileReplaced, "another file took its name meanwhile"},
    {kReadOnlyKept, "read-only"},
    {kWriteTimeLost, "copied, but the target's file system did not keep its last write time"},
    {kSourceChanged, "changed while it was copied"},
    {kFolderInUse, "another run is copying into this folder"},
    {kNotFromDisk, "another program keeps the copy in memory, and it could not be read from the disk"},
    {kCopyDiffers, "the copy on the disk differs from the source"},
    {kCopyNotRemoved, "the copy on the disk differs from the source, and could not be removed"},
    {kCopyReplaced, "another file took the copy's name before it could be read back"},
    {kListNotChecked, "its new name is held by a file that could not be checked against the source's files, "
                      "which is kept"},
};
}  // namespace

void DescribeFileError(FileError error, char* buffer, size_t size) {
  // With no room, not even a terminator fits, so the buffer is left untouched.
  if (size == 0) return;
  for (const OwnReason& reason : kOwnReasons)
    if (reason.error == error) {
      // snprintf cuts the text to size minus one bytes and always terminates it: with size 5,
      // "read-only" becomes "read".
      snprintf(buffer, size, "%s", reason.text);
      return;
    }
  DescribeSystemError(error, buffer, size);
}
