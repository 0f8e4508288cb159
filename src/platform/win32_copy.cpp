// The whole-file copy on Windows. The system copies the file into a
// temporary name in the target folder (so that the copy keeps what Windows
// keeps with a file: its other streams, among them the mark that it came from
// the internet, compression and sparseness, encryption, and a copy between
// folders of one share made by the server); the program then reads the
// source once more for its checksum, while it is still in memory, sees that
// the source did not change meanwhile, flushes the copy to the disk, and only
// then gives it its name, written through. A copy cut off by a crash, a
// logoff or Task Manager never stands under the final name, and one that
// stands there is on the disk; the check compares it, read from the disk,
// with its source.
#include <windows.h>
#include <winternl.h>

#include <climits>
#include <cstdlib>

#include "checksum.h"
#include "os.h"
#include "temporary_names.h"
#include "win32_paths.h"

namespace {
// The run's target and what its copies tell; each copy is flushed before it
// is named, so every copy is told as soon as it is made.
const HeldFolder* copiesTo = nullptr;
CopyCalls calls;

constexpr LONGLONG kTwoSeconds = 20000000;

// One worker copies and reads back at a time.
char buffer[1 << 18];

// What is looked at of the source before its copy and after it: its length,
// its last write time and the time of its last change of any kind.
struct SourceState {
  LARGE_INTEGER length, written, changed;
  DWORD attributes;
};

FileError LookAtSource(HANDLE source, SourceState* state) {
  FILE_STANDARD_INFO standard;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(source, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(source, FileBasicInfo, &basic, sizeof basic))
    return LastError();
  if (standard.Directory || GetFileType(source) != FILE_TYPE_DISK) return kNotOrdinaryFile;
  *state = SourceState{standard.EndOfFile, basic.LastWriteTime, basic.ChangeTime, basic.FileAttributes};
  return kNoError;
}

// Deletes the open file (opened with FILE_WRITE_ATTRIBUTES too) once its
// handle is closed; its attributes are cleared first, so a read-only one goes
// as well.
bool DeletePlain(HANDLE file) {
  FILE_BASIC_INFO plain = {};
  plain.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(file, FileBasicInfo, &plain, sizeof plain);
  return DeleteOpenFile(file) == kNoError;
}

// Whether the file that holds the target name may be replaced. Windows
// refuses to replace a read-only or hidden file; checked here so that every
// implementation of the calls (Wine's among them) keeps it. The file is
// looked at by identity, since another spelling of its name (another case, a
// short name) can lead to the same file; a link is replaced, never the file
// it leads to.
FileError MayReplaceTarget(const HeldFolder& folder, const char* name, ReplaceCheck mayReplace) {
  HANDLE existing;
  FileError error = OpenEntry(folder, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN_REPARSE_POINT, &existing);
  if (error != kNoError) return IsMissingError(error) ? kNoError : error;
  FILE_BASIC_INFO basic;
  FileIdentity identity;
  if (!GetFileInformationByHandleEx(existing, FileBasicInfo, &basic, sizeof basic)) error = LastError();
  else if (basic.FileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY))
    error = ERROR_ACCESS_DENIED;
  else error = ReadHandleIdentity(existing, &identity);
  CloseHandle(existing);
  return error != kNoError ? error : mayReplace(identity, name);
}

// What the system's copy reports to the program as it goes.
struct Copying {
  LARGE_INTEGER length;  // the source's, when the copy began
  LARGE_INTEGER told;    // bytes of it told so far
};

// A file that keeps growing is not copied on and on: once the copy has more
// than its length, the system stops, and the source is told as changed.
DWORD CALLBACK OnCopied(LARGE_INTEGER, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD stream, DWORD,
                        HANDLE, HANDLE, LPVOID data) {
  Copying* copying = static_cast<Copying*>(data);
  if (stream != 1) return PROGRESS_CONTINUE;
  if (transferred.QuadPart > copying->told.QuadPart)
    calls.written(static_cast<uint64_t>(transferred.QuadPart - copying->told.QuadPart));
  copying->told = transferred;
  return transferred.QuadPart > copying->length.QuadPart ? PROGRESS_STOP : PROGRESS_CONTINUE;
}

// Copies the source into a new temporary name in the target folder; the
// name into temporary (empty where none was made).
FileError SystemCopy(const char* source, const HeldFolder& folder, char* temporary, Copying* copying) {
  // Any file of the name now is the copy's, made in part or whole: a name
  // that was taken fails at once.
  const FileError error = MakeUnderNewName(folder, kCopyPrefix, temporary, [&](const char* path) {
    BOOL cancel = FALSE;
    return CopyFileExA(source, path, OnCopied, copying, &cancel, COPY_FILE_FAIL_IF_EXISTS) != FALSE;
  });
  // Stopped as the source grew past its length: it changed.
  return error == ERROR_REQUEST_ABORTED ? kSourceChanged : error;
}

// Reads the open file into the checksum, to its end or up to limit bytes: a
// file that keeps growing is not read on and on. A limit below size is for a
// file read through the cache, which takes reads of any length.
FileError ReadWhole(HANDLE file, char* into, DWORD size, LONGLONG limit, uint64_t* checksum,
                    const std::function<void(uint64_t bytes)>* read) {
  FileError error = kNoError;
  StartChecksum();
  for (DWORD got = size; error == kNoError && got > 0 && limit > 0; limit -= got) {
    if (!ReadFile(file, into, limit < size ? static_cast<DWORD>(limit) : size, &got, nullptr)) error = LastError();
    else AddToChecksum(into, got);
    if (got > 0 && read != nullptr) (*read)(got);
  }
  *checksum = FinishChecksum();
  return error;
}

// The checksum of the source as it is now, read once more through the
// system's cache, where the copy has just left it; then the source is seen
// not to have changed since it was first looked at, so that the checksum is
// of the content the copy was made from.
FileError ReadSource(HANDLE source, const SourceState& before, uint64_t* checksum) {
  FileError error = ReadWhole(source, buffer, sizeof buffer, before.length.QuadPart, checksum, nullptr);
  SourceState after;
  if (error == kNoError) error = LookAtSource(source, &after);
  if (error == kNoError && (after.length.QuadPart != before.length.QuadPart ||
                            after.written.QuadPart != before.written.QuadPart ||
                            after.changed.QuadPart != before.changed.QuadPart))
    error = kSourceChanged;
  return error;
}

// Gives the open copy its new name in the held folder, relative to it: at
// once where the name is free; a name that is taken is looked at, and
// replaced where that is allowed.
FileError NameCopy(HANDLE copy, const HeldFolder& folder, const char* newName, ReplaceCheck mayReplace) {
  union {
    FILE_RENAME_INFO info;
    char room[sizeof(FILE_RENAME_INFO) + MAX_PATH * sizeof(wchar_t)];
  } rename = {};
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, newName, -1, rename.info.FileName, MAX_PATH);
  if (length == 0) return kNameNotInCodePage;
  rename.info.RootDirectory = reinterpret_cast<HANDLE>(folder.handle);
  rename.info.FileNameLength = static_cast<DWORD>((length - 1) * sizeof(wchar_t));
  // The system's own call: Wine's SetFileInformationByHandle refuses a name
  // relative to a folder.
  IO_STATUS_BLOCK status;
  NTSTATUS result = NtSetInformationFile(copy, &status, &rename, sizeof rename, FileRenameInformation);
  if (NT_SUCCESS(result)) return kNoError;
  const FileError taken = static_cast<FileError>(RtlNtStatusToDosError(result));
  if (taken != ERROR_ALREADY_EXISTS && taken != ERROR_FILE_EXISTS) return taken;
  if (FileError error = MayReplaceTarget(folder, newName, mayReplace)) return error;
  rename.info.ReplaceIfExists = TRUE;
  result = NtSetInformationFile(copy, &status, &rename, sizeof rename, FileRenameInformation);
  return NT_SUCCESS(result) ? kNoError : static_cast<FileError>(RtlNtStatusToDosError(result));
}

// The copy as the system wrote it, with its source's attributes (0: those
// the system gave it stand), the whole of it on the disk before it gets its
// name; its number for the check. The name is given through the handle the
// flush went through, opened to write through to the disk, as MoveFileExA
// with MOVEFILE_WRITE_THROUGH opens its file to rename it. A copy that does
// not show the length and the last write time (to a FAT volume's two
// seconds) of the source opened is of another file: the source's path no
// longer led to it. There is no cheaper way to the disk for one user: a
// flush of the whole volume needs an administrator.
FileError FinishCopy(const HeldFolder& folder, const char* temporary, const char* newName, const SourceState& source,
                     DWORD attributes, uint64_t* number) {
  FILE_BASIC_INFO basic = {};
  HANDLE copy;
  // A read-only source gave its copy that attribute, which no write passes.
  if (attributes != 0 && OpenEntry(folder, temporary, FILE_WRITE_ATTRIBUTES, kShareAll, 0, &copy) == kNoError) {
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(copy, FileBasicInfo, &basic, sizeof basic);
    CloseHandle(copy);
  }
  FileError error = OpenEntry(folder, temporary, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_NON_DIRECTORY_FILE | FILE_WRITE_THROUGH, &copy);
  if (error != kNoError) return error;
  SourceState made;
  if ((error = LookAtSource(copy, &made)) == kNoError &&
      (made.length.QuadPart != source.length.QuadPart ||
       llabs(made.written.QuadPart - source.written.QuadPart) > kTwoSeconds))
    error = kSourceChanged;
  basic.FileAttributes = attributes;
  if (error == kNoError && attributes != 0 && !SetFileInformationByHandle(copy, FileBasicInfo, &basic, sizeof basic))
    error = LastError();
  if (error == kNoError && !FlushFileBuffers(copy)) error = LastError();
  if (error == kNoError) error = ReadHandleNumber(copy, number);
  if (error == kNoError) error = NameCopy(copy, folder, newName, calls.mayReplace);
  if (!CloseHandle(copy) && error == kNoError) error = LastError();
  return error;
}

// Removes a temporary copy that is not to stand: from the held folder, or
// where the system's copy put it, had the target's path come to lead
// elsewhere between the look at it and the copy (the name is this copy's
// own: a name that was taken fails the copy at once).
void RemoveTemporary(const HeldFolder& folder, const char* temporary) {
  HANDLE copy;
  FileError error = OpenEntry(folder, temporary, DELETE | FILE_WRITE_ATTRIBUTES, kShareAll, FILE_NON_DIRECTORY_FILE,
                              &copy);
  char path[MAX_PATH];
  if (IsMissingError(error) && EntryPath(folder, temporary, path, sizeof path) == kNoError) {
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path);
  }
  if (error != kNoError) return;
  DeletePlain(copy);
  CloseHandle(copy);
}

// A copy that failed as its source folder went away (a card pulled out, a
// path that leads elsewhere now) is told so: every file after it would fail
// alike. A source that changed is copied again.
FileError SourceFailed(const HeldFolder& from, FileError error) {
  if (error == kNoError || (error < 0 && error != kSourceChanged)) return error;
  return CheckHeldFolder(from) == kNoError ? error : kFolderGone;
}

// The copy of an opened source, its checksum and number into made; the
// copy's name into temporary.
FileError CopyOpenSource(HANDLE source, const char* path, const HeldFolder& target, const char* newName,
                         char* temporary, CopyMade* made) {
  SourceState before;
  FileError error = LookAtSource(source, &before);
  if (error != kNoError) return error;
  Copying copying = {before.length, {}};
  if ((error = SystemCopy(path, target, temporary, &copying)) == kNoError) {
    error = ReadSource(source, before, &made->checksum);
    // Where the system told no progress (Wine's copy tells none), the bytes
    // of the file are told at once.
    if (before.length.QuadPart > copying.told.QuadPart)
      calls.written(static_cast<uint64_t>(before.length.QuadPart - copying.told.QuadPart));
  }
  // The copy gets its source's attributes, hidden and system aside; set
  // before it is named, so that a copy under its name is never hidden. The
  // system gave it the source's: where those are plain, they stand.
  const bool plain = (before.attributes & ~(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL)) == 0;
  const DWORD attributes = before.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  if (error == kNoError)
    error = FinishCopy(target, temporary, newName, before, plain ? 0 : attributes ? attributes : FILE_ATTRIBUTE_NORMAL,
                       &made->number);
  return error;
}
}  // namespace

FileError CopyWholeFile(const HeldFolder& from, const char* name, const char* newName, unsigned sequence) {
  const HeldFolder& target = *copiesTo;
  // Opened through the held folder, as the folder listed it: its checksum
  // is of the very file that was listed. The system's copy takes a path,
  // that of exactly this name.
  char path[MAX_PATH];
  HANDLE source;
  FileError error = EntryPath(from, name, path, sizeof path);
  if (error != kNoError) return error;
  error = OpenEntry(from, name, GENERIC_READ, kShareAll, FILE_SEQUENTIAL_ONLY, &source);
  if (error != kNoError) return SourceFailed(from, error);
  CopyMade made = {sequence, name, kNoError, 0, 0};
  char temporary[kTemporaryNameSize] = "";
  error = CopyOpenSource(source, path, target, newName, temporary, &made);
  CloseHandle(source);
  if (error != kNoError && temporary[0] != '\0') RemoveTemporary(target, temporary);
  if (error == kNoError) calls.named(made);
  return SourceFailed(from, error);
}

void BeginCopies(const HeldFolder& folder, const CopyCalls& given) {
  copiesTo = &folder;
  calls = given;
  if (folder.handle != kNotHeld) RemoveLeftoverCopies(folder);
}

// Every copy was flushed before it got its name.
FileError FinishCopies() { return kNoError; }

// Read unbuffered whatever memory holds of the copy: on Windows that reads
// the disk itself (Wine reads its cache all the same). The copy is opened
// through the held folder, and only a copy of the number that was made is
// read and, where it differs, removed.
FileError VerifyCopy(const HeldFolder& folder, const char* name, uint64_t checksum, uint64_t number, bool,
                     const std::function<void(uint64_t bytes)>& progress) {
  HANDLE copy;
  FileError error = OpenEntry(folder, name, GENERIC_READ, FILE_SHARE_READ,
                              FILE_NON_DIRECTORY_FILE | FILE_NO_INTERMEDIATE_BUFFERING | FILE_SEQUENTIAL_ONLY, &copy);
  if (error != kNoError) return error;
  uint64_t opened = 0;
  error = ReadHandleNumber(copy, &opened);
  if (error == kNoError && opened != number) error = kCopyReplaced;
  // Whole sectors into memory aligned to a page.
  const DWORD size = 1 << 20;
  char* aligned = static_cast<char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (aligned == nullptr && error == kNoError) error = LastError();
  uint64_t read = 0;
  if (error == kNoError) error = ReadWhole(copy, aligned, size, LLONG_MAX, &read, &progress);
  if (aligned != nullptr) VirtualFree(aligned, 0, MEM_RELEASE);
  CloseHandle(copy);
  if (error != kNoError || read == checksum) return error;
  // Not the file: removed, while the name still leads to the copy read.
  HANDLE named;
  if (OpenEntry(folder, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &named) != kNoError)
    return kCopyNotRemoved;
  const bool removed = ReadHandleNumber(named, &read) == kNoError && read == opened && DeletePlain(named);
  CloseHandle(named);
  return removed ? kCopyDiffers : kCopyNotRemoved;
}

FileError ReadChecksum(const HeldFolder& folder, const char* name, uint64_t* checksum) {
  HANDLE file;
  FileError error = OpenEntry(folder, name, GENERIC_READ, kShareAll, FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY,
                              &file);
  if (error != kNoError) return error;
  error = ReadWhole(file, buffer, sizeof buffer, LLONG_MAX, checksum, nullptr);
  CloseHandle(file);
  return error;
}
