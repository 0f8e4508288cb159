// The program's seam to the operating system: memory blocks, file times,
// file operations, directory search, threads and the process end. Declared
// in the program's own terms; one backend per platform implements it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// ---- Movable memory blocks -------------------------------------------------

// A block is addressed by its handle and reached through a lock; no address
// is used past its unlock. No handle is nullptr.
typedef void* BlockHandle;

// Allocates a zero-filled block; nullptr when no memory can be had.
BlockHandle AllocBlock(size_t size);
// The block's address while locked; nullptr for a bad handle.
void* LockBlock(BlockHandle block);
void UnlockBlock(BlockHandle block);
// Gives the block back; false when the platform reports a failure.
bool FreeBlock(BlockHandle block);

// ---- File times ------------------------------------------------------------

// A point in time in the platform's own unit and epoch.
typedef int64_t FileTime;

// The three times a file system keeps for a file; where it keeps no
// creation time, the last write time stands in.
struct FileTimes {
  FileTime creation;
  FileTime access;
  FileTime write;
};
// One day in the platform's unit. Both platforms count time from a midnight,
// so a local time is a midnight exactly when this divides it.
extern const FileTime kFileTimeDay;
// The name of the file system that holds the folder, in Windows' words
// ("FAT32", "exFAT", "NTFS"); false when it cannot be told.
struct HeldFolder;
bool ReadFileSystemName(const HeldFolder& folder, char* name, size_t size);
// Converts to local time with the bias in force now, for every time alike.
bool ToLocalFileTime(FileTime utc, FileTime* local);
// Below zero when a is earlier than b, zero when equal, above zero else.
int CompareFileTimes(FileTime a, FileTime b);
// FAT date and time words; false outside 1980 to 2107.
bool ToFatDateTime(FileTime local, uint16_t* date, uint16_t* time);

// ---- File operations -------------------------------------------------------

// The folder offered where none has been remembered yet, ending with the
// separator: "C:\\" on Windows, the user's home folder on POSIX ("/" where
// that is unknown, no folder, or too long a path to remember).
const char* DefaultFolder();

// Why a file operation failed: the platform's own number (errno,
// GetLastError) or one of the program's reasons below; kNoError on success.
typedef int FileError;
constexpr FileError kNoError = 0;
constexpr FileError kNameTooLong = -1;        // a composed path does not fit its buffer
constexpr FileError kNotOrdinaryFile = -2;    // no ordinary file any more when opened
constexpr FileError kNameHeldByListed = -3;   // the copy's name is held by what may be a listed file
constexpr FileError kNameNotInCodePage = -4;  // the name cannot be written in the system's code page
constexpr FileError kFolderGone = -5;         // the held folder's path leads elsewhere now, or nowhere
constexpr FileError kFileReplaced = -6;       // another file took the name between a look and its use
constexpr FileError kListNotChecked = -8;     // the copy's name could not be checked against the listed files
constexpr FileError kWriteTimeLost = -9;      // the copy stands, but its file system did not keep its write time
constexpr FileError kCopyDiffers = -10;       // the copy reads back from the disk other than its source
constexpr FileError kCopyNotRemoved = -11;    // the same, and the copy could not be removed
constexpr FileError kCopyReplaced = -12;      // another file took the copy's name after it was made
constexpr FileError kSourceChanged = -13;     // the source changed while it was read for its copy
constexpr FileError kFolderInUse = -14;       // another run is copying into the folder
constexpr FileError kNotFromDisk = -15;       // the copy's content stays in memory and cannot be read past it
// The reason in words, the system's own text where it has one; never longer
// than the buffer.
void DescribeFileError(FileError error, char* buffer, size_t size);
// Whether the error says that the file or one of its folders is not there.
bool IsMissingError(FileError error);

// A file on disk: its volume and its number there say which file it is; its
// size and last write time are what a view of the file shows of it.
struct FileIdentity {
  uint64_t volume;
  uint64_t number;
  uint64_t size;
  FileTime write;
};
// Two names lead to one file only when volume and number both match.
inline bool IsSameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.number == b.number;
}

// ---- Held folders ----------------------------------------------------------

// The room for a folder's path: its separator and terminator included.
constexpr int kFolderSize = 270;

// A folder that the run opened once, when it began to use it, and holds to
// its end. Every file operation of the run goes through the held folder and
// names files by their bare names in it, never by the folder's path again:
// whatever the path comes to name, the run works on the folder it was given.
// The path stays for what is shown, and to see that it still leads there.
struct HeldFolder {
  intptr_t handle;         // kNotHeld: none
  FileIdentity identity;   // the folder's own, when it was opened
  char path[kFolderSize];  // ends with the separator
};
constexpr intptr_t kNotHeld = -1;

// Opens the folder and holds it (letting go of what the holder held before);
// kNoError, or why it cannot be opened.
FileError HoldFolder(const char* path, HeldFolder* folder);
// Lets the folder go; harmless where none is held.
void LetGoFolder(HeldFolder* folder);
// kNoError while the folder is there and its path still leads to it;
// kFolderGone where the path leads to another folder now, or the system's
// reason where it leads nowhere (removed, unmounted, a stick pulled out).
FileError CheckHeldFolder(const HeldFolder& folder);

// The identity of the file or folder that the name in the folder leads to
// (links followed); kNoError, or why it cannot be read.
FileError ReadEntryIdentity(const HeldFolder& folder, const char* name, FileIdentity* identity);
// Whether something is there under the name, links not followed: found,
// missing, or unknown (the system could not tell).
enum PathState { kPathFound, kPathMissing, kPathUnknown };
PathState LookUpEntry(const HeldFolder& folder, const char* name);
// Deletes an ordinary file of the folder, but only while the name still
// leads to the file that was looked at (the same volume and number) and is
// no link. kNoError; kReadOnlyKept for a read-only file, which stays; else
// why it was not deleted.
constexpr FileError kReadOnlyKept = -7;
FileError DeleteEntry(const HeldFolder& folder, const char* name, const FileIdentity& lookedAt);

// Asked before an existing ordinary file of the target name is replaced,
// with what is known of it and its bare name: kNoError, or why it is kept.
typedef FileError (*ReplaceCheck)(const FileIdentity& existing, const char* name);

// What became of one listed file's copy: it stands under its new name, or
// could not be given it.
struct CopyMade {
  unsigned sequence;  // the file's place in date order, as the copy was asked for
  const char* name;   // its bare name in the source folder
  FileError error;    // kNoError: the copy stands; kWriteTimeLost: it stands without its write time
  uint64_t checksum;  // of the source's content as it was read for the copy
  uint64_t number;    // the copy's file number in the target folder, where it stands
};

// What the copies of a run ask of the run and tell it, on the thread that copies.
struct CopyCalls {
  ReplaceCheck mayReplace;                       // before a file of a copy's new name is replaced
  std::function<void(const CopyMade&)> named;    // once a copy's end is known
  std::function<void(uint64_t bytes)> written;   // content copied since the last call
};

// The copies of a run go into the held target folder between BeginCopies and
// FinishCopies. Each is written under a hidden temporary name and takes its
// new name only once it is complete and on the disk: a power cut at any
// moment leaves no partial copy under a final name. BeginCopies removes what
// ended runs left in the folder (see RemoveLeftoverCopies).
void BeginCopies(const HeldFolder& folder, const CopyCalls& calls);
// Copies the file of that name in the source folder to the new name in the
// target: content (as long as the file was when it was opened), attributes
// and last write time. kNoError once the copy is written: it gets its name
// later, and calls.named tells how that went. Else the reason, and nothing
// is told: kSourceChanged where the source changed while it was read (its
// size or change time), kFolderGone where the source folder has gone from its
// path. An existing file of the new name is replaced unless it is read-only
// or hidden, is no ordinary file, or calls.mayReplace refuses it. A source
// that is no ordinary file is never opened, and the source is never changed.
FileError CopyWholeFile(const HeldFolder& from, const char* name, const char* newName, unsigned sequence);
// Looked at before each copy or copy kept: kNoError while the target's path
// may still lead to the held folder, else as CheckHeldFolder says. Where a
// copy fails, the run looks at the folder with CheckHeldFolder all the same.
FileError CheckTargetBeforeCopy(const HeldFolder& target);
// Puts every copy written on the disk, gives each its name and puts the
// names on the disk, before the run says it is done; kNoError, or the first
// error the system reported for them (copies it may have touched are not
// named, and are told so).
FileError FinishCopies();

// What dropping the target's files from memory did, before the copies are
// read back: whether every file there was dropped and looked at, and the
// numbers of those whose content stayed in memory (another program maps
// them), which must be read past the cache.
struct DroppedCopies {
  bool whole = false;
  std::vector<uint64_t> stayed;  // sorted
  // Whether the copy of that number is known to have left memory since it was written.
  bool LeftMemory(uint64_t number) const {
    return whole && !std::binary_search(stayed.begin(), stayed.end(), number);
  }
};
// Drops what memory holds of the folder's files and asks the system to read
// them back from the disk in the order they lie on it; ends early once
// keepGoing answers false.
DroppedCopies DropCopies(const HeldFolder& folder, bool (*keepGoing)());
// Reads the copy of that name back from the disk, not from memory, and
// compares it with its source's checksum: kNoError; kCopyDiffers where it
// reads back different, the copy then removed (it is not the file), or
// kCopyNotRemoved where it could not be; kCopyReplaced where the name no
// longer leads to the copy of that number (left alone); kNotFromDisk where
// its content stays in memory and cannot be read past it; else why it could
// not be read back. leftMemory: the copy's content is known to have left
// memory (DropCopies), so it is read through the cache.
FileError VerifyCopy(const HeldFolder& folder, const char* name, uint64_t checksum, uint64_t number, bool leftMemory,
                     const std::function<void(uint64_t bytes)>& read);
// The checksum of a file's content, read as a copy reads it; kNoError or why not.
FileError ReadChecksum(const HeldFolder& folder, const char* name, uint64_t* checksum);
// Asks the system to bring the folder's ordinary files into memory in the
// order they lie on the disk, ahead of a copy that takes them in another
// order. Only a hint: nothing is reported, nothing of the files changes, and
// it ends early once keepGoing answers false.
void ReadAheadFolder(const HeldFolder& folder, bool (*keepGoing)());
// Whether the start of the file is in memory; true where the system cannot
// tell.
bool IsFileInMemory(const HeldFolder& folder, const char* name);
// Holds the folder for this run alone until the process ends (also when it
// is killed): kNoError; kFolderInUse where another run holds it; else why it
// cannot be held, which the run passes over.
FileError LockFolderForRun(const HeldFolder& folder);
// Removes from the folder what copies and probes of ended runs left behind:
// only the program's own names, only ordinary files of this user that no run
// of this machine holds, and only those unchanged for kLeftoverSeconds, so a
// run still going (by whatever path it reaches the folder) keeps its files.
// Where this run holds the folder (LockFolderForRun) on a local disk, whose
// locks every run of this machine sees, only a run through a view or from
// another machine could still be writing there, and none leaves a temporary
// unchanged for long: what a power cut or a kill left goes after
// kLeftoverSecondsAlone.
void RemoveLeftoverCopies(const HeldFolder& folder);
constexpr int64_t kLeftoverSeconds = 3600;
constexpr int64_t kLeftoverSecondsAlone = 300;

// A probe: a new hidden file of a unique name, made to see in which folders
// it shows up.
struct ProbeFile {
  intptr_t handle;
  char name[32];  // its bare name
};
// Makes a probe in the folder; kNoError, or why none can be made there (the
// name tried is kept in the probe all the same).
FileError MakeProbeFile(const HeldFolder& folder, ProbeFile* probe);
// Removes the probe through the folder it was made in; false when its name
// could not be removed there.
bool RemoveProbeFile(const HeldFolder& folder, ProbeFile* probe);
// Whether the error, met making a file in the folder, says that nothing at
// all may be written there (a read-only medium, no leave to write), rather
// than that this one name could not be.
bool RefusesWrites(const HeldFolder& folder, FileError error);

// Ends the process at once with the code; nothing is cleaned up.
[[noreturn]] void EndProcess(int code);

// ---- Runtime library services ----------------------------------------------
// The directory search and the thread start and end that the program relies
// on. The C runtimes' _findfirst and _beginthread families have other
// contracts (and are macros in places), so ours have names of their own.
namespace rt {

// The program's own bit of the mask: entries that cannot be used are handed
// out too, with their reason, so that they can be reported.
constexpr unsigned kFaultyEntries = 0x10000;

// The search record. The program reads time, date and name; the search also
// hands on what it learned of the entry on the way, so the scan need not ask
// the file system again.
struct FindRecord {
  void* state;        // the search's own state; nullptr once it has ended
  FileError error;    // why the search ended early; kNoError when it reached
                      // the folder's end
  uint16_t time;      // modification time, FAT time word
  uint16_t date;      // modification date, FAT date word
  char name[256];     // bare name, zero-terminated
  FileTimes times;    // the entry's three times
  uint64_t size;      // the entry's length in bytes
  // Where the mask asks for them (kFaultyEntries), entries that cannot be
  // used come too, with the reason here (kNameNotInCodePage, or why the
  // entry could not be looked at); their name is then only for showing and
  // must not be used to open anything. kNoError for every other entry.
  FileError entryError;
};

// Starts a search over a held folder for its ordinary files; hidden and
// system entries and folders never match. Answers 0 with the first match,
// else non-zero, with the reason in the record's error unless the folder was
// listed to its end: only a folder read whole holds no files.
int FindFirstEntry(const HeldFolder& folder, FindRecord* record, unsigned mask);
// Answers 0 with the next match, non-zero when none is left (the search has
// then released its state).
int FindNextEntry(FindRecord* record);
// Releases a search abandoned before its end; harmless on an ended search.
void EndEntrySearch(FindRecord* record);

typedef void* ThreadHandle;  // nullptr: no thread
typedef void (*ThreadFunction)(void* argument);

// Runs the function on a new thread that can be waited for; nullptr when the
// thread cannot be started. Stack size 0 asks for the default.
ThreadHandle BeginThread(ThreadFunction function, unsigned stackSize, void* argument);
// Ends the calling thread.
[[noreturn]] void EndThread();
// Waits until the thread has ended, then releases its handle.
void WaitForThread(ThreadHandle thread);
// Waits up to the time for the thread to end; whether it has. Its handle
// stays to be released by WaitForThread.
bool ThreadEnded(ThreadHandle thread, unsigned milliseconds);

}  // namespace rt
