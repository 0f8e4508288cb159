// Files of a held folder on Windows. A file is opened relative to the held
// folder itself, by exactly the name its folder listed; the calls that take
// paths (the system's copy, the rename) get the form of the path that names
// exactly that file, once the path is seen to lead to the held folder.
#pragma once

#include <windows.h>

#include "os.h"

// A reason of the Windows program's own, in the range Windows leaves to
// programs: the name is one that Windows paths take for a device ("con",
// "aux.txt", "com1"), and no path that names the file itself could be made.
constexpr FileError kDeviceName = 0x20000001;

// Opened so that others may go on reading, writing and deleting the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the file or folder of that name in the held folder, relative to the
// folder: exactly the entry listed, never the one a path would make of the
// name ("dot." taken for "dot", "con" for the console), whatever the folder's
// path has come to name. Links are followed unless options say otherwise
// (FILE_OPEN_REPARSE_POINT). kNoError with the handle, or why not.
FileError OpenEntry(const HeldFolder& folder, const char* name, DWORD access, DWORD sharing, DWORD options,
                    HANDLE* handle);
// The path of the name in the held folder for the calls that take paths, in a
// buffer of size bytes: the \\?\ form, which the system takes as it is; where
// that passes MAX_PATH, the plain path of a name that paths keep as it is, or
// else the file's short name. kNoError, or why no path names exactly that
// file (kNameTooLong, kDeviceName); nothing cut short is ever used.
FileError EntryPath(const HeldFolder& folder, const char* name, char* path, size_t size);
// Makes a file with make, given the path of a new temporary name of the
// prefix in the held folder, until a name is free: the name into name (empty
// where none was had), and kNoError or why not.
FileError MakeUnderNewName(const HeldFolder& folder, const char* prefix, char* name,
                           const std::function<bool(const char* path)>& make);
// The identity of an open file or folder.
FileError ReadHandleIdentity(HANDLE file, FileIdentity* identity);
// The file number of an open file or folder (its index on its volume);
// kNoError, or why it cannot be had.
FileError ReadHandleNumber(HANDLE file, uint64_t* number);
// Deletes the open file (opened with DELETE access) once its handle is
// closed; a read-only one stays. kNoError or why not.
FileError DeleteOpenFile(HANDLE file);
// GetLastError as a FileError, never kNoError.
FileError LastError();
