// Paths on Windows, whose 8-bit calls take paths: a held folder's file is
// reached by the folder's path and its name, once the path is seen to lead
// to the held folder.
#pragma once

#include <windows.h>

#include "os.h"

// The folder's path followed by the name, in a buffer of size bytes; false
// when it does not fit (nothing cut short is ever used).
bool EntryPath(const HeldFolder& folder, const char* name, char* path, size_t size);
// The identity of the file or folder that a path leads to (links followed),
// also beyond MAX_PATH; kNoError, or why it cannot be read.
FileError ReadPathIdentity(const char* path, FileIdentity* identity);
// The file number of an open file or folder (its index on its volume); false
// with the system's error set where it cannot be had.
bool ReadHandleNumber(HANDLE file, uint64_t* number);
// GetLastError as a FileError, never kNoError.
FileError LastError();
