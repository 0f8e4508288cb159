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
#include "win32_names.h"
#include "win32_paths.h"

const char* DefaultFolder() { return "C:\\"; }

// The system's text, as a reason that the program's lines go on from:
// without its line break and its full stop ("Access denied"), as the
// program's own reasons and the POSIX ones are.
void DescribeSystemError(FileError error, char* buffer, size_t size) {
  if (error == kDeviceName) {
    snprintf(buffer, size, "a name Windows reserves for a device");
    return;
  }
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error), 0, buffer, static_cast<DWORD>(size), nullptr);
  while (length > 0 && strchr("\r\n .", buffer[length - 1]) != nullptr) buffer[--length] = '\0';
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
  if (wcslen(given) < MAX_PATH || wcsncmp(given, L"\\\\?\\", 4) == 0)
    return wcslen(given) < size && wcscpy(wide, given) != nullptr;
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

// Whether a path takes the name for a device: the base name before any dot
// or colon, spaces after it left out, is one of the devices' names.
bool IsDeviceName(const char* name) {
  size_t base = strcspn(name, ".:");
  while (base > 0 && name[base - 1] == ' ') base--;
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == strlen(device) && _strnicmp(name, device, base) == 0) return true;
  if (base != 4 || (_strnicmp(name, "COM", 3) != 0 && _strnicmp(name, "LPT", 3) != 0)) return false;
  // Code page 1252 also has the superscript digits one to three, which count.
  const unsigned char digit = static_cast<unsigned char>(name[3]);
  return (digit >= '1' && digit <= '9') || (GetACP() == 1252 && (digit == 0xB9 || digit == 0xB2 || digit == 0xB3));
}

// Whether a plain path names the file of exactly this name: paths drop a
// trailing dot or space, and take a device's name for the device.
bool PathKeepsName(const char* name) {
  const size_t length = strlen(name);
  return length > 0 && name[length - 1] != '.' && name[length - 1] != ' ' && !IsDeviceName(name);
}

// The held folder's path in the \\?\ form, which the system takes as it is:
// the folder the plain path opened (its dots, spaces and separators made
// what the system makes of them), ending with the separator.
bool PrefixedFolder(const HeldFolder& folder, char* path, size_t size) {
  char full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameA(folder.path, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return false;
  if (strncmp(full, "\\\\?\\", 4) == 0 || strncmp(full, "\\\\.\\", 4) == 0)
    return FormatText(path, size, "%s", full);
  if (strncmp(full, "\\\\", 2) == 0) return FormatText(path, size, "\\\\?\\UNC\\%s", full + 2);
  return FormatText(path, size, "\\\\?\\%s", full);
}

// The file's short name, where its volume keeps one.
bool ShortName(const HeldFolder& folder, const char* name, char* shortName, int size) {
  char prefixed[MAX_PATH * 2];
  wchar_t wide[MAX_PATH * 2];
  WIN32_FIND_DATAW found;
  if (!PrefixedFolder(folder, prefixed, sizeof prefixed) || strlen(prefixed) + strlen(name) >= sizeof prefixed)
    return false;
  strcat(prefixed, name);
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, prefixed, -1, wide, MAX_PATH * 2) == 0) return false;
  HANDLE search = FindFirstFileW(wide, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  // The entry found is the one of exactly that name, not a twin the
  // pattern took for it.
  return wcscmp(found.cFileName, wcsrchr(wide, L'\\') + 1) == 0 && found.cAlternateFileName[0] != L'\0' &&
         ExactNarrowName(GetACP(), found.cAlternateFileName, shortName, size) && PathKeepsName(shortName);
}
}  // namespace

FileError ReadHandleIdentity(HANDLE file, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return LastError();
  *identity = IdentityOf(info);
  return kNoError;
}

FileError OpenEntry(const HeldFolder& folder, const char* name, DWORD access, DWORD sharing, DWORD options,
                    HANDLE* handle) {
  *handle = INVALID_HANDLE_VALUE;
  if (folder.handle == kNotHeld) return kFolderGone;
  // The search handed out only names that convert back to the same letters.
  wchar_t wide[MAX_PATH];
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide, MAX_PATH);
  if (length == 0) return kNameNotInCodePage;
  UNICODE_STRING text = {static_cast<USHORT>((length - 1) * sizeof(wchar_t)),
                         static_cast<USHORT>(length * sizeof(wchar_t)), wide};
  // Case is ignored as paths ignore it: a name in other case is the same
  // file wherever the volume says so.
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, reinterpret_cast<HANDLE>(folder.handle),
                             nullptr);
  IO_STATUS_BLOCK status;
  const NTSTATUS result = NtCreateFile(handle, access | SYNCHRONIZE, &attributes, &status, nullptr, 0, sharing,
                                       FILE_OPEN, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (NT_SUCCESS(result)) return kNoError;
  *handle = INVALID_HANDLE_VALUE;
  return static_cast<FileError>(RtlNtStatusToDosError(result));
}

FileError EntryPath(const HeldFolder& folder, const char* name, char* path, size_t size) {
  // The calls on 8-bit paths take MAX_PATH characters, the \\?\ form's too.
  const size_t room = size < MAX_PATH ? size : MAX_PATH;
  char prefixed[MAX_PATH * 2], shortName[16];
  if (PrefixedFolder(folder, prefixed, sizeof prefixed) && FormatText(path, room, "%s%s", prefixed, name))
    return kNoError;
  if (PathKeepsName(name) && FormatText(path, room, "%s%s", folder.path, name)) return kNoError;
  if (ShortName(folder, name, shortName, sizeof shortName) && FormatText(path, room, "%s%s", folder.path, shortName))
    return kNoError;
  path[0] = '\0';
  return IsDeviceName(name) ? kDeviceName : kNameTooLong;
}

FileError MakeUnderNewName(const HeldFolder& folder, const char* prefix, char* name,
                           const std::function<bool(const char* path)>& make) {
  for (int attempt = 0; attempt < 100; attempt++) {
    char path[MAX_PATH];
    NewTemporaryName(prefix, name);
    if (FileError error = EntryPath(folder, name, path, sizeof path)) {
      name[0] = '\0';
      return error;
    }
    if (make(path)) return kNoError;
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return LastError();
  }
  name[0] = '\0';
  return ERROR_FILE_EXISTS;
}

FileError DeleteOpenFile(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) ? kNoError
                                                                                                 : LastError();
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
  runLock = mutex;
  runLockFolder = folder.handle;
  return kNoError;
}

FileError ReadHandleNumber(HANDLE file, uint64_t* number) {
  IO_STATUS_BLOCK status;
  FILE_INTERNAL_INFORMATION internal;
  NTSTATUS result = NtQueryInformationFile(file, &status, &internal, sizeof internal, FileInternalInformation);
  if (!NT_SUCCESS(result)) return static_cast<FileError>(RtlNtStatusToDosError(result));
  *number = static_cast<uint64_t>(internal.IndexNumber.QuadPart);
  return kNoError;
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
  HANDLE named = OpenToLook(wide, FILE_READ_ATTRIBUTES, kShareAll);
  if (named == INVALID_HANDLE_VALUE) return LastError();
  uint64_t number = 0;
  FileError error = ReadHandleNumber(named, &number);
  CloseHandle(named);
  if (error != kNoError) return error;
  return number == folder.identity.number ? kNoError : kFolderGone;
}

// Each copy tells it itself: the system writes it by the target's path into
// a temporary that is then opened through the held folder, so a path that
// leads elsewhere fails the copy, and nothing of it stands. The held folder
// cannot be renamed or removed meanwhile.
FileError CheckTargetBeforeCopy(const HeldFolder& target) { return target.handle != kNotHeld ? kNoError : kFolderGone; }

FileError ReadEntryIdentity(const HeldFolder& folder, const char* name, FileIdentity* identity) {
  HANDLE file;
  FileError error = OpenEntry(folder, name, FILE_READ_ATTRIBUTES, kShareAll, 0, &file);
  if (error != kNoError) return error;
  error = ReadHandleIdentity(file, identity);
  CloseHandle(file);
  return error;
}

PathState LookUpEntry(const HeldFolder& folder, const char* name) {
  HANDLE entry;
  FileError error = OpenEntry(folder, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN_REPARSE_POINT, &entry);
  if (error == kNoError) CloseHandle(entry);
  return error == kNoError ? kPathFound : error == ERROR_FILE_NOT_FOUND ? kPathMissing : kPathUnknown;
}

// Through the held folder, as the entry was listed, and only the file that
// was looked at: the very file opened is the one deleted.
FileError DeleteEntry(const HeldFolder& folder, const char* name, const FileIdentity& lookedAt) {
  HANDLE file;
  FileError error = OpenEntry(folder, name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN_REPARSE_POINT, &file);
  // A stick pulled out fails every file: the clearing ends at once.
  if (error != kNoError) return CheckHeldFolder(folder) == kNoError ? error : kFolderGone;
  FileIdentity now;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) error = LastError();
  else if (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) error = kNotOrdinaryFile;
  else if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) error = kReadOnlyKept;
  else if ((error = ReadHandleIdentity(file, &now)) == kNoError && !IsSameFile(now, lookedAt)) error = kFileReplaced;
  if (error == kNoError) error = DeleteOpenFile(file);
  CloseHandle(file);
  return error;
}

bool RefusesWrites(const HeldFolder&, FileError error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// The probe is removed by the system when its handle is closed, also when
// the program is ended meanwhile.
FileError MakeProbeFile(const HeldFolder& folder, ProbeFile* probe) {
  HANDLE file = INVALID_HANDLE_VALUE;
  const FileError error = MakeUnderNewName(folder, kProbePrefix, probe->name, [&](const char* path) {
    file = CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    return file != INVALID_HANDLE_VALUE;
  });
  probe->handle = reinterpret_cast<intptr_t>(file);
  return error;
}

bool RemoveProbeFile(const HeldFolder&, ProbeFile* probe) {
  return CloseHandle(reinterpret_cast<HANDLE>(probe->handle)) != 0;
}

void EndProcess(int code) { ExitProcess(static_cast<UINT>(code)); }
