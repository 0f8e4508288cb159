// File operations and the process end on Windows.
#include <windows.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>

#include "os.h"
#include "system_error.h"
#include "temporary_names.h"
#include "text.h"
#include "win32_filetime.h"
#include "win32_paths.h"

const char* DefaultFolder() { return "C:\\"; }

void DescribeSystemError(FileError error, char* buffer, size_t size) {
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error), 0, buffer, static_cast<DWORD>(size), nullptr);
  // The system's texts end with a line break.
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n' || buffer[length - 1] == ' '))
    buffer[--length] = '\0';
  if (length == 0) snprintf(buffer, size, "error %d", error);
}

bool IsMissingError(FileError error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

FileError LastError() {
  DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? static_cast<FileError>(error) : static_cast<FileError>(ERROR_GEN_FAILURE);
}

namespace {
// The path in wide characters; one of MAX_PATH or more in the form that opens
// long paths: a listed file that the program cannot copy may still be one
// that must not be lost.
bool WidePath(const char* path, wchar_t* wide, DWORD size) {
  wchar_t given[MAX_PATH * 2];
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, given, MAX_PATH * 2) == 0) return false;
  if (wcslen(given) < MAX_PATH) return wcscpy(wide, given) != nullptr;
  wcscpy(wide, L"\\\\?\\");
  DWORD length = GetFullPathNameW(given, size - 4, wide + 4, nullptr);
  return length > 0 && length < size - 4;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                      (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                      FromFiletime(info.ftLastWriteTime)};
}

// Opens a file or folder by its wide path to read what the system knows of it.
HANDLE OpenToLook(const wchar_t* path, DWORD access, DWORD sharing) {
  return CreateFileW(path, access, sharing, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

FileError ReadHandleIdentity(HANDLE file, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return LastError();
  *identity = IdentityOf(info);
  return kNoError;
}
}  // namespace

FileError ReadPathIdentity(const char* path, FileIdentity* identity) {
  wchar_t wide[MAX_PATH * 2 + 8];
  if (!WidePath(path, wide, MAX_PATH * 2 + 8)) return kNameTooLong;
  HANDLE file = OpenToLook(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  FileError error = ReadHandleIdentity(file, identity);
  CloseHandle(file);
  return error;
}

bool EntryPath(const HeldFolder& folder, const char* name, char* path, size_t size) {
  return FormatText(path, size, "%s%s", folder.path, name);
}

FileError HoldFolder(const char* path, HeldFolder* folder) {
  LetGoFolder(folder);
  wchar_t wide[MAX_PATH * 2 + 8];
  if (!FormatText(folder->path, sizeof folder->path, "%s", path) || !WidePath(path, wide, MAX_PATH * 2 + 8))
    return kNameTooLong;
  // Shared with readers and writers but not with deleting: while it is held,
  // no one can remove or rename the folder. Listing it is asked for, since an
  // open for its attributes alone takes no part in sharing.
  HANDLE handle = OpenToLook(wide, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    handle = OpenToLook(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  FileError error = GetFileInformationByHandle(handle, &info) ? kNoError : LastError();
  if (error == kNoError && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) error = ERROR_DIRECTORY;
  if (error != kNoError) {
    CloseHandle(handle);
    return error;
  }
  folder->handle = reinterpret_cast<intptr_t>(handle);
  folder->identity = IdentityOf(info);
  return kNoError;
}

namespace {
// The run's hold on its target: a mutex named for the folder's volume and
// number, owned by the run until it lets the folder go; the system lets it go
// when the process ends, however it ends.
HANDLE runLock = nullptr;
intptr_t runLockFolder = kNotHeld;
}  // namespace

void LetGoFolder(HeldFolder* folder) {
  if (folder->handle != kNotHeld && folder->handle == runLockFolder) {
    ReleaseMutex(runLock);
    CloseHandle(runLock);
    runLock = nullptr;
    runLockFolder = kNotHeld;
  }
  if (folder->handle != kNotHeld) CloseHandle(reinterpret_cast<HANDLE>(folder->handle));
  folder->handle = kNotHeld;
}

// In the global namespace, so that a run of another session on this machine
// is seen too; one whose mutex this user may not open is another's run.
FileError LockFolderForRun(const HeldFolder& folder) {
  char name[80];
  snprintf(name, sizeof name, "Global\\Tavro-%llx-%llx", static_cast<unsigned long long>(folder.identity.volume),
           static_cast<unsigned long long>(folder.identity.number));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr) return GetLastError() == ERROR_ACCESS_DENIED ? kFolderInUse : LastError();
  // A mutex left by a run that was killed is abandoned, and taken over.
  DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT ? kFolderInUse : LastError();
  }
  if (runLock != nullptr) {
    ReleaseMutex(runLock);
    CloseHandle(runLock);
  }
  runLock = mutex;
  runLockFolder = folder.handle;
  return kNoError;
}

bool ReadHandleNumber(HANDLE file, uint64_t* number) {
  IO_STATUS_BLOCK status;
  FILE_INTERNAL_INFORMATION internal;
  NTSTATUS result = NtQueryInformationFile(file, &status, &internal, sizeof internal, FileInternalInformation);
  if (result != 0) {
    SetLastError(RtlNtStatusToDosError(result));
    return false;
  }
  *number = static_cast<uint64_t>(internal.IndexNumber.QuadPart);
  return true;
}

// The held folder still answers (the handle of a stick pulled out no longer
// does), and its path opens the folder of the same number. The volume's
// serial number is not read again: costly on some implementations of the
// calls, and a folder of another volume at the same path with the same
// number is one that would have to be made so on purpose.
FileError CheckHeldFolder(const HeldFolder& folder) {
  wchar_t wide[MAX_PATH * 2 + 8];
  FILE_BASIC_INFO alive;
  if (folder.handle == kNotHeld || !WidePath(folder.path, wide, MAX_PATH * 2 + 8)) return kFolderGone;
  if (!GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(folder.handle), FileBasicInfo, &alive, sizeof alive))
    return LastError();
  HANDLE named = OpenToLook(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (named == INVALID_HANDLE_VALUE) return LastError();
  uint64_t number = 0;
  FileError error = ReadHandleNumber(named, &number) ? kNoError : LastError();
  CloseHandle(named);
  if (error != kNoError) return error;
  return number == folder.identity.number ? kNoError : kFolderGone;
}

FileError ReadEntryIdentity(const HeldFolder& folder, const char* name, FileIdentity* identity) {
  char path[kFolderSize + 256];
  if (!EntryPath(folder, name, path, sizeof path)) return kNameTooLong;
  return ReadPathIdentity(path, identity);
}

PathState LookUpEntry(const HeldFolder& folder, const char* name) {
  char path[MAX_PATH];
  if (!EntryPath(folder, name, path, sizeof path)) return kPathUnknown;
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return kPathFound;
  return GetLastError() == ERROR_FILE_NOT_FOUND ? kPathMissing : kPathUnknown;
}

// By path, so only while the path still leads to the held folder, and only
// the file that was looked at.
FileError DeleteEntry(const HeldFolder& folder, const char* name, const FileIdentity& lookedAt) {
  char path[MAX_PATH];
  if (!EntryPath(folder, name, path, sizeof path)) return kNameTooLong;
  if (CheckHeldFolder(folder) != kNoError) return kFolderGone;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return kNotOrdinaryFile;
  if (attributes & FILE_ATTRIBUTE_READONLY) return kReadOnlyKept;
  FileIdentity now;
  FileError error = ReadPathIdentity(path, &now);
  if (error != kNoError) return error;
  if (!IsSameFile(now, lookedAt)) return kFileReplaced;
  return DeleteFileA(path) ? kNoError : LastError();
}

bool RefusesWrites(const HeldFolder&, FileError error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// The probe is removed by the system when its handle is closed, also when
// the program is ended meanwhile.
FileError MakeProbeFile(const HeldFolder& folder, ProbeFile* probe) {
  probe->handle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
  for (int attempt = 0; attempt < 100; attempt++) {
    char path[MAX_PATH];
    NewTemporaryName(kProbePrefix, probe->name);
    if (!EntryPath(folder, probe->name, path, sizeof path)) {
      probe->name[0] = '\0';
      return kNameTooLong;
    }
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      probe->handle = reinterpret_cast<intptr_t>(file);
      return kNoError;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return LastError();
  }
  return ERROR_FILE_EXISTS;
}

bool RemoveProbeFile(const HeldFolder&, ProbeFile* probe) {
  return CloseHandle(reinterpret_cast<HANDLE>(probe->handle)) != 0;
}

void EndProcess(int code) { ExitProcess(static_cast<UINT>(code)); }
