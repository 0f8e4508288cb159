// The whole-file copy on Windows. The system copies the file into a
// temporary name in the target folder (so that the copy keeps what Windows
// keeps with a file: its other streams, among them the mark that it came from
// the internet, compression and sparseness, encryption, and a copy between
// folders of one share made by the server); the program then takes the
// copy's checksum, cuts it to the length the source had when the copy began,
// flushes it to the disk, and only then gives it its name. A copy cut off by
// a crash, a logoff or Task Manager never stands under the final name, and
// one that stands there is on the disk.
#include <windows.h>

#include <cstring>

#include "checksum.h"
#include "os.h"
#include "temporary_names.h"
#include "text.h"
#include "win32_paths.h"

namespace {
// The run's target and what its copies tell; each copy is flushed before it
// is named, so every copy is told as soon as it is made.
const HeldFolder* copiesTo = nullptr;
CopyCalls calls;

// What the copy of one file leaves for the check.
struct CopyTally {
  uint64_t checksum;
  uint64_t number;
};

// Whether the file that holds the target name may be replaced. Windows
// refuses to replace a read-only or hidden file; checked here so that every
// implementation of the calls (Wine's among them) keeps it. The file is
// looked at by identity, since another spelling of its name (another case, a
// short name) can lead to the same file.
FileError MayReplaceTarget(const char* target, const char* name, ReplaceCheck mayReplace) {
  DWORD existing = GetFileAttributesA(target);
  if (existing == INVALID_FILE_ATTRIBUTES) return kNoError;
  if (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY))
    return ERROR_ACCESS_DENIED;
  FileIdentity identity;
  FileError error = ReadPathIdentity(target, &identity);
  if (error != kNoError) return IsMissingError(error) ? kNoError : error;
  return mayReplace(identity, name);
}

// What the system's copy reports to the program as it goes.
struct Copying {
  LARGE_INTEGER length;  // the source's, when the copy began
  LARGE_INTEGER told;    // bytes of it told so far
  const std::function<void(uint64_t)>* progress;
};

// A file that keeps growing is copied as long as it was when the copy began:
// once the copy has that much, the system stops (its other streams would
// follow the content, and are left out then).
DWORD CALLBACK OnCopied(LARGE_INTEGER, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD stream, DWORD,
                        HANDLE, HANDLE, LPVOID data) {
  Copying* copying = static_cast<Copying*>(data);
  if (stream != 1) return PROGRESS_CONTINUE;
  if (transferred.QuadPart > copying->told.QuadPart)
    (*copying->progress)(static_cast<uint64_t>(transferred.QuadPart - copying->told.QuadPart));
  copying->told = transferred;
  return transferred.QuadPart > copying->length.QuadPart ? PROGRESS_STOP : PROGRESS_CONTINUE;
}

// Copies the source into a new temporary name in the target folder; its
// path into temporary.
FileError SystemCopy(const char* source, const HeldFolder& folder, char* temporary, size_t size, Copying* copying) {
  for (int attempt = 0; attempt < 100; attempt++) {
    char name[kTemporaryNameSize];
    NewTemporaryName(kCopyPrefix, name);
    if (!EntryPath(folder, name, temporary, size)) {
      temporary[0] = '\0';
      return kNameTooLong;
    }
    BOOL cancel = FALSE;
    if (CopyFileExA(source, temporary, OnCopied, copying, &cancel, COPY_FILE_FAIL_IF_EXISTS)) return kNoError;
    DWORD error = GetLastError();
    // Stopped at the length the source had: the copy stands that far.
    if (error == ERROR_REQUEST_ABORTED && copying->told.QuadPart >= copying->length.QuadPart) return kNoError;
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      temporary[0] = '\0';
      return static_cast<FileError>(error);
    }
  }
  temporary[0] = '\0';
  return ERROR_FILE_EXISTS;
}

// The copy as the system wrote it: cut to the source's length, its checksum
// taken (from memory, where it has just been written), its last write time
// kept, and the whole of it on the disk before it gets a name. There is no
// cheaper way to the disk for one user: a flush of the whole volume needs an
// administrator.
FileError FinishCopy(const char* temporary, const FILE_BASIC_INFO& source, LONGLONG length, bool plain,
                     CopyTally* tally) {
  // A read-only source gave its copy that attribute; it is set again when
  // the copy is named.
  if (!plain) SetFileAttributesA(temporary, FILE_ATTRIBUTE_NORMAL);
  HANDLE copy = CreateFileA(temporary, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (copy == INVALID_HANDLE_VALUE) return LastError();
  static thread_local char buffer[1 << 18];
  LARGE_INTEGER end;
  end.QuadPart = length;
  FileError error = kNoError;
  StartChecksum();
  for (LONGLONG left = length; left > 0 && error == kNoError;) {
    DWORD got = 0, wanted = left < static_cast<LONGLONG>(sizeof buffer) ? static_cast<DWORD>(left) : sizeof buffer;
    if (!ReadFile(copy, buffer, wanted, &got, nullptr)) error = LastError();
    if (got == 0) break;  // the source became shorter
    AddToChecksum(buffer, got);
    left -= got;
  }
  // The system gave the copy its source's last write time; a copy that grew
  // with its source is cut back, and given that time again.
  FILETIME written = {source.LastWriteTime.LowPart, static_cast<DWORD>(source.LastWriteTime.HighPart)};
  LARGE_INTEGER size;
  if (error == kNoError && !GetFileSizeEx(copy, &size)) error = LastError();
  if (error == kNoError && size.QuadPart != length &&
      (!SetFilePointerEx(copy, end, nullptr, FILE_BEGIN) || !SetEndOfFile(copy) ||
       !SetFileTime(copy, nullptr, nullptr, &written)))
    error = LastError();
  if (error == kNoError && !FlushFileBuffers(copy)) error = LastError();
  if (error == kNoError && !ReadHandleNumber(copy, &tally->number)) error = LastError();
  if (!CloseHandle(copy) && error == kNoError) error = LastError();
  tally->checksum = FinishChecksum();
  return error;
}

// Gives the finished copy its name: at once where the name is free; a name
// that is taken is looked at, and replaced where that is allowed.
FileError PlaceCopy(const char* temporary, const char* target, const char* name, ReplaceCheck mayReplace) {
  if (MoveFileExA(temporary, target, MOVEFILE_WRITE_THROUGH)) return kNoError;
  if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return LastError();
  FileError error = MayReplaceTarget(target, name, mayReplace);
  if (error != kNoError) return error;
  return MoveFileExA(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? kNoError : LastError();
}
}  // namespace

FileError CopyWholeFile(const HeldFolder& sourceFolder, const char* name, const char* newName, unsigned sequence) {
  const HeldFolder& targetFolder = *copiesTo;
  const ReplaceCheck mayReplace = calls.mayReplace;
  char source[MAX_PATH], target[MAX_PATH];
  if (!EntryPath(sourceFolder, name, source, sizeof source) || !EntryPath(targetFolder, newName, target, sizeof target))
    return kNameTooLong;
  // The source is opened by its path: only while that leads to the held folder.
  if (CheckHeldFolder(sourceFolder) != kNoError) return kFolderGone;
  // Looked at first: the length it has now is the copy's, and something that
  // is no ordinary file is never copied.
  HANDLE from = CreateFileA(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (from == INVALID_HANDLE_VALUE) return LastError();
  FILE_STANDARD_INFO standard;
  FILE_BASIC_INFO basic;
  FileError error = kNoError;
  if (!GetFileInformationByHandleEx(from, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(from, FileBasicInfo, &basic, sizeof basic))
    error = LastError();
  else if (standard.Directory || GetFileType(from) != FILE_TYPE_DISK)
    error = kNotOrdinaryFile;
  CopyTally tally = {};
  Copying copying = {standard.EndOfFile, {}, &calls.written};
  char temporary[MAX_PATH] = "";
  if (error == kNoError) error = SystemCopy(source, targetFolder, temporary, sizeof temporary, &copying);
  CloseHandle(from);
  // The copy gets its source's attributes, hidden and system aside; set
  // before it is named, so that a copy under its name is never hidden. The
  // system gave it the source's: where those are plain, they stand.
  const DWORD attributes = basic.FileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  const bool plain = (basic.FileAttributes & ~(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL)) == 0;
  if (error == kNoError) error = FinishCopy(temporary, basic, standard.EndOfFile.QuadPart, plain, &tally);
  if (error == kNoError && !plain && !SetFileAttributesA(temporary, attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
    error = LastError();
  if (error == kNoError) error = PlaceCopy(temporary, target, newName, mayReplace);
  if (error != kNoError && temporary[0] != '\0') {
    SetFileAttributesA(temporary, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temporary);
  }
  if (error == kNoError) calls.named(CopyMade{sequence, name, kNoError, tally.checksum, tally.number});
  return error;
}

void BeginCopies(const HeldFolder& folder, const CopyCalls& given) {
  copiesTo = &folder;
  calls = given;
  if (folder.handle != kNotHeld) RemoveLeftoverCopies(folder);
}

// Every copy was flushed before it got its name.
FileError FinishCopies() { return kNoError; }

// Read unbuffered whatever memory holds of the copy.
FileError VerifyCopy(const HeldFolder& folder, const char* name, uint64_t checksum, uint64_t number, bool,
                     const std::function<void(uint64_t bytes)>& progress) {
  char path[MAX_PATH];
  if (!EntryPath(folder, name, path, sizeof path)) return kNameTooLong;
  if (CheckHeldFolder(folder) != kNoError) return kFolderGone;
  // Unbuffered: read from the disk, not from the system's cache, in whole
  // sectors into memory aligned to a page.
  HANDLE copy = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (copy == INVALID_HANDLE_VALUE) return LastError();
  uint64_t opened = 0;
  FileError error = ReadHandleNumber(copy, &opened) ? kNoError : LastError();
  if (error == kNoError && opened != number) error = kCopyReplaced;
  const DWORD size = 1 << 20;
  char* buffer = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (buffer == nullptr && error == kNoError) error = LastError();
  StartChecksum();
  for (DWORD got = size; error == kNoError && got == size;) {
    if (!ReadFile(copy, buffer, size, &got, nullptr)) error = LastError();
    AddToChecksum(buffer, got);
    if (got > 0) progress(got);
  }
  const uint64_t read = FinishChecksum();
  if (buffer != nullptr) VirtualFree(buffer, 0, MEM_RELEASE);
  CloseHandle(copy);
  if (error != kNoError || read == checksum) return error;
  // Not the file: removed, while the name still leads to it.
  FileIdentity named;
  if (CheckHeldFolder(folder) != kNoError || ReadPathIdentity(path, &named) != kNoError || named.number != opened)
    return kCopyNotRemoved;
  SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
  return DeleteFileA(path) ? kCopyDiffers : kCopyNotRemoved;
}

FileError ReadChecksum(const HeldFolder& folder, const char* name, uint64_t* checksum) {
  char path[MAX_PATH];
  if (!EntryPath(folder, name, path, sizeof path)) return kNameTooLong;
  if (CheckHeldFolder(folder) != kNoError) return kFolderGone;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  static char buffer[1 << 18];
  FileError error = kNoError;
  StartChecksum();
  for (DWORD got = 1; error == kNoError && got > 0;) {
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) error = LastError();
    else AddToChecksum(buffer, got);
  }
  *checksum = FinishChecksum();
  CloseHandle(file);
  return error;
}
