// The whole-file copy on POSIX, relative to the two held folders. The copy
// is written into an unnamed file where the target's file system has them,
// else under a hidden temporary name, and gets its name only when complete,
// so a partly written file never stands under the final name.
#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

#include "checksum.h"
#include "os.h"
#include "posix_identity.h"
#include "posix_source.h"
#include "posix_temporary.h"

namespace {
// How copies are named in a target folder, settled once for the folder: an
// unnamed file linked in by its descriptor (recent kernels allow that to
// everyone, older ones only to those who may search any folder), the same
// through /proc, or a named temporary file renamed (file systems without
// unnamed files: FUSE, some network file systems). FUSE passes a flush of
// the whole file system on to only some of its servers: there each copy is
// flushed before it is named.
enum Naming { kByDescriptor, kByProc, kByRename };
struct Way {
  FileIdentity folder;  // the folder it was settled for
  Naming naming;
  bool flushEach;
};
Way way = {{}, kByRename, false};
bool settled = false;

int OpenUnnamed(int folder) { return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); }

bool LinkUnnamed(int fd, Naming naming, int folder, const char* name) {
  if (naming == kByDescriptor) return linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0;
  char link[32];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, link, folder, name, AT_SYMLINK_FOLLOW) == 0;
}

// Tries each way of linking an unnamed file in the folder once, with a file
// of a temporary name that is removed again.
void SettleWay(const HeldFolder& held) {
  const int folder = static_cast<int>(held.handle);
  struct statfs system;
  way = Way{held.identity, kByRename, fstatfs(folder, &system) == 0 && system.f_type == FUSE_SUPER_MAGIC};
  settled = true;
  int fd = OpenUnnamed(folder);
  if (fd < 0) return;
  char name[kTemporaryNameSize];
  NewTemporaryName(kCopyPrefix, name);
  for (Naming naming : {kByDescriptor, kByProc})
    if (LinkUnnamed(fd, naming, folder, name)) {
      way.naming = naming;
      unlinkat(folder, name, 0);
      break;
    }
  close(fd);
}

// Whether the entry that holds the new name, if any, may be replaced: not
// when it is read-only, hidden or no ordinary file, or the check refuses it.
FileError MayReplaceTarget(int folder, const char* name, ReplaceCheck mayReplace) {
  struct stat entry, file;
  if (fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? kNoError : errno;
  if (name[0] == '.') return EACCES;
  file = entry;
  if (S_ISLNK(entry.st_mode) && fstatat(folder, name, &file, 0) != 0) return EEXIST;
  if (!S_ISREG(file.st_mode)) return EEXIST;
  if ((file.st_mode & S_IWUSR) == 0) return EACCES;
  // Only the name is replaced, never the file behind a link; so only an
  // entry that is a file itself can be one whose loss matters.
  return !S_ISLNK(entry.st_mode) && mayReplace != nullptr ? mayReplace(IdentityOf(entry), name) : kNoError;
}

bool WriteAll(int fd, const char* data, size_t size, off_t at) {
  while (size > 0) {
    ssize_t written = pwrite(fd, data, size, at);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    at += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// The copies are written out to the disk as they are made, so that what is
// still only in memory stays bounded and the bar follows the disk, not the
// cache. Within a large copy, each 16 MiB is started on its way as soon as it
// is written, and the one four chunks before it waited for (sync_file_range,
// which neither commits the journal nor flushes the disk's own cache): the
// disk always has some 64 MiB to write, which with one chunk it had not, and
// at most five chunks of the copy are unwritten. The rest of each copy, all
// of a small one, is left to the system, which writes many together, and each
// time 128 MiB of that have been written the target's file system is flushed
// (syncfs, which also reaches the disk under a file system kept in a file).
// The flush runs on a thread of its own while the copy goes on, and the next
// one waits for it: the disk is kept busy, while at most two windows are
// unwritten besides the chunks (336 MiB), which a stick that writes 20 MB/s
// puts on its disk in some eighteen seconds; the flush at the end has at most
// that left to do. A flush costs the disk a commit of its journal and of its
// cache, which a run of large files would otherwise pay every 128 MiB.
constexpr off_t kWriteChunk = 16 << 20;
constexpr off_t kChunksAhead = 4;
constexpr off_t kWindow = 128 << 20;
off_t unflushed = 0;                 // bytes written since the last flush began
FileError writeOutError = kNoError;  // the first error a flush met
rt::ThreadHandle flushing = nullptr;  // the flush on its way
int flushed = -1;                     // the folder it flushes, opened anew for it
FileError flushError = kNoError;      // what it met

void Flush(void*) { flushError = syncfs(flushed) == 0 ? kNoError : errno; }

void KeepFlushError(FileError error) {
  if (writeOutError == kNoError) writeOutError = error;
}

// Waits for the flush on its way, if one is.
void EndFlush() {
  if (flushing == nullptr) return;
  rt::WaitForThread(flushing);
  flushing = nullptr;
  close(flushed);
  KeepFlushError(flushError);
}

// Flushes the folder's file system once the flush before has ended: on a
// thread of its own unless told to wait (or no thread can be started).
void StartFlush(int folder, bool wait) {
  EndFlush();
  unflushed = 0;
  if ((flushed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
    KeepFlushError(errno);
    return;
  }
  if (!wait && (flushing = rt::BeginThread(Flush, 0, nullptr)) != nullptr) return;
  Flush(nullptr);
  close(flushed);
  KeepFlushError(flushError);
}

// Counts bytes left to the system, and starts a flush once a window's worth
// has been.
void LeftToWrite(int folder, off_t bytes) {
  if ((unflushed += (bytes + 4095) & ~off_t{4095}) >= kWindow) StartFlush(folder, false);
}

// The content of one copy on its way: what the checksum has taken (the
// bytes before fed), how far the write-out has been started (writeOut:
// whether it is started at all), and whom to tell of the progress.
struct Content {
  int from, to, folder;
  bool writeOut;
  off_t fed, writtenOut;
  void (*progress)(uint64_t);
};

// One worker copies and reads back at a time. Not per thread: each thread
// started (the flush's among them) would get a megabyte of its own.
alignas(4096) char buffer[1 << 20];

// The checksum takes the zeros of a hole up to the offset.
void FeedZeros(Content& content, off_t upTo) {
  static const char zeros[1 << 16] = {};
  for (; content.fed < upTo; content.fed += std::min<off_t>(upTo - content.fed, sizeof zeros))
    AddToChecksum(zeros, static_cast<size_t>(std::min<off_t>(upTo - content.fed, sizeof zeros)));
}

// Starts the write-out of each whole chunk written and waits for the one
// kChunksAhead before it; at the end, what is left unwaited is left to the
// system.
void ChunkWritten(Content& content, off_t upTo, bool last) {
  if (!content.writeOut) return;
  const unsigned all = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  for (; upTo - content.writtenOut >= kWriteChunk; content.writtenOut += kWriteChunk) {
    sync_file_range(content.to, content.writtenOut, kWriteChunk, SYNC_FILE_RANGE_WRITE);
    const off_t behind = content.writtenOut - kChunksAhead * kWriteChunk;
    if (behind >= 0 && sync_file_range(content.to, behind, kWriteChunk, all) != 0) KeepFlushError(errno);
  }
  if (last) LeftToWrite(content.folder, upTo - std::max<off_t>(content.writtenOut - kChunksAhead * kWriteChunk, {}));
}

// Copies the bytes from offset up to end to the same place in the copy,
// through the program, so that the checksum takes every byte. A file that has
// become shorter ends the copy early; one that grows is copied only as far as
// end. False with errno set.
bool CopyPart(Content& content, off_t offset, off_t end) {
  FeedZeros(content, offset);
  while (offset < end) {
    size_t wanted = static_cast<size_t>(std::min<off_t>(end - offset, static_cast<off_t>(sizeof buffer)));
    ssize_t got = pread(content.from, buffer, wanted, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(content.to, buffer, static_cast<size_t>(got), offset)) return false;
    AddToChecksum(buffer, static_cast<size_t>(got));
    offset += got;
    content.fed = offset;
    ChunkWritten(content, offset, false);
    if (content.progress != nullptr) content.progress(static_cast<uint64_t>(got));
  }
  return true;
}

// Copies the content as long as the file was when it was opened. A file that
// takes less room than its size has holes, which are kept: it is copied part
// by part, and a hole at the end is made by the copy's size alone. False
// with errno set.
bool CopyContent(Content& content, off_t size, bool holes) {
  for (off_t data = 0; holes && data < size;) {
    data = lseek(content.from, data, SEEK_DATA);
    // A file system that cannot tell the holes has the whole file copied.
    if (data < 0 && errno == EINVAL && content.fed == 0) holes = false;
    else if (data < 0 && errno != ENXIO) return false;
    if (data < 0 || data >= size) break;  // only a hole is left, or none can be told
    off_t hole = lseek(content.from, data, SEEK_HOLE);
    if (hole < 0 || !CopyPart(content, data, std::min(hole, size))) return false;
    data = hole;
  }
  if (holes) {
    FeedZeros(content, size);
    if (ftruncate(content.to, size) != 0) return false;
  } else if (!CopyPart(content, 0, size)) {
    return false;
  }
  ChunkWritten(content, content.fed, true);
  return true;
}

// Whether a file system answers that it keeps no permissions (FAT through
// FUSE, phones, some shares): the copy then stands with what it gives.
bool KeepsNoPermissions(int error) { return error == ENOSYS || error == EPERM || error == EOPNOTSUPP; }

// The content, the permissions and the last write time. The permissions are
// the plain ones: set-user-ID, set-group-ID and sticky would give the copy,
// now of another owner, powers its source never had.
FileError WriteCopy(Content& content, const struct stat& info, bool flush) {
  const int to = content.to;
  struct timespec times[2] = {{0, UTIME_NOW}, info.st_mtim};
  if (!CopyContent(content, info.st_size, info.st_blocks < info.st_size / 512)) return errno;
  if (fchmod(to, info.st_mode & 0777) != 0 && !KeepsNoPermissions(errno)) return errno;
  if (futimens(to, times) != 0 || (flush && fdatasync(to) != 0)) return errno;
  return kNoError;
}

// Where copies are renamed into place, some file systems give the renamed
// file the time of the rename (FAT through FUSE), while what the system
// shows of it may still be from before: the last write time is set once
// more under the new name.
bool KeepWriteTime(int folder, const char* name, const struct timespec& write) {
  struct timespec times[2] = {{0, UTIME_NOW}, write};
  return utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Gives the finished copy its name. The name is taken at once where it is
// free; only a name that is taken is looked at, and replaced where that is
// allowed. Some network and FUSE file systems cannot rename without
// replacing: there the name is looked at first. A temporary name is emptied
// once it is gone.
FileError NameCopy(int fd, int folder, char* temporary, const char* name, ReplaceCheck mayReplace) {
  if (way.naming == kByRename ? renameat2(folder, temporary, folder, name, RENAME_NOREPLACE) == 0
                              : LinkUnnamed(fd, way.naming, folder, name)) {
    temporary[0] = '\0';
    return kNoError;
  }
  bool cannotKeep = way.naming == kByRename && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP);
  if (errno != EEXIST && !cannotKeep) return errno;
  FileError error = MayReplaceTarget(folder, name, mayReplace);
  if (error != kNoError) return error;
  if (way.naming != kByRename) {
    // Replacing takes a rename: the unnamed copy gets a temporary name first.
    for (int attempt = 0; temporary[0] == '\0' && attempt < 100; attempt++) {
      NewTemporaryName(kCopyPrefix, temporary);
      if (!LinkUnnamed(fd, way.naming, folder, temporary)) temporary[0] = '\0';
      if (temporary[0] == '\0' && errno != EEXIST) return errno;
    }
    if (temporary[0] == '\0') return EEXIST;
    SetCopyInProgress(folder, temporary);
  }
  if (renameat(folder, temporary, folder, name) != 0) return errno;
  temporary[0] = '\0';
  return kNoError;
}
}  // namespace

void BeginCopies(const HeldFolder& folder) {
  EndFlush();  // of a run whose copies all failed: its error is not this run's
  writeOutError = kNoError;
  RemoveLeftoverCopies(folder);
  SettleWay(folder);
}

FileError CopyWholeFile(const HeldFolder& from, const char* name, const HeldFolder& to, const char* newName,
                        ReplaceCheck mayReplace, CopyTally* tally) {
  if (!settled || !IsSameFile(way.folder, to.identity)) SettleWay(to);
  CopiesDropped = false;
  const int folder = static_cast<int>(to.handle);
  const bool named = way.naming == kByRename;
  struct stat info, made;
  FileError error = kNoError;
  int source = OpenSourceAt(static_cast<int>(from.handle), name, false, &info);
  if (source < 0) {
    // A card pulled out fails the file in hand, and every file after it.
    error = errno == EISDIR || errno == ENODEV ? kNotOrdinaryFile : errno == ESTALE ? kFileReplaced : errno;
    return CheckHeldFolder(from) == kNoError ? error : kFolderGone;
  }
  char temporary[kTemporaryNameSize] = "";
  int copy = named ? MakeLockedTemporary(folder, kCopyPrefix, temporary) : OpenUnnamed(folder);
  if (copy < 0) {
    error = errno;
    temporary[0] = '\0';
  } else {
    if (named) SetCopyInProgress(folder, temporary);
    Content content = {source, copy, folder, !way.flushEach, 0, 0, tally != nullptr ? tally->progress : nullptr};
    StartChecksum();
    error = WriteCopy(content, info, way.flushEach);
    if (tally != nullptr) tally->checksum = FinishChecksum();
    if (error == kNoError && fstat(copy, &made) != 0) error = errno;
  }
  close(source);
  // Some file systems report a failed write only when the file is closed: a
  // named copy is closed before it takes its name.
  if (error == kNoError && named) {
    error = close(copy) == 0 || errno == EINTR ? kNoError : errno;
    copy = -1;
  }
  if (error == kNoError) error = NameCopy(copy, folder, temporary, newName, mayReplace);
  if (error == kNoError && named && !KeepWriteTime(folder, newName, info.st_mtim)) error = kWriteTimeLost;
  if (temporary[0] != '\0') unlinkat(folder, temporary, 0);
  SetCopyInProgress(-1, nullptr);
  // The number of the copy as its name shows it: views that number their
  // files by name give a renamed one another.
  if (error == kNoError && named && fstatat(folder, newName, &made, AT_SYMLINK_NOFOLLOW) != 0) error = errno;
  if (error == kNoError && tally != nullptr) tally->number = static_cast<uint64_t>(made.st_ino);
  if (copy >= 0 && close(copy) != 0 && errno != EINTR && error == kNoError) {
    error = errno;
    unlinkat(folder, newName, 0);  // the unnamed copy just linked: not written whole
  }
  return error == kNoError || CheckHeldFolder(from) == kNoError ? error : kFolderGone;
}

namespace {
// A large copy read past the cache is read in long reads: each waits for the
// disk, and one of 8 MiB keeps it busy where 1 MiB leaves it idle in between.
// Through the cache, where the system reads ahead, reads of 256 KiB are still
// in the processor's cache when the checksum takes them.
constexpr off_t kLargeCopy = 1 << 20;
constexpr size_t kLongRead = 8 << 20;
constexpr size_t kCachedRead = 256 << 10;
alignas(4096) char longBuffer[kLongRead];

// Reads the whole file into the checksum; false with errno set.
bool ReadBack(int fd, char* into, size_t size, uint64_t* checksum, void (*progress)(uint64_t)) {
  StartChecksum();
  for (off_t offset = 0;;) {
    ssize_t got = pread(fd, into, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    AddToChecksum(into, static_cast<size_t>(got));
    offset += got;
    if (progress != nullptr) progress(static_cast<uint64_t>(got));
  }
  *checksum = FinishChecksum();
  return true;
}

// Reads the copy back past the cache (O_DIRECT); where the file system does
// not take that, the file's cached pages are dropped instead, which the
// flush has left clean. Copies whose pages were all dropped before
// (CopiesDropped) are read through the cache, where the system reads ahead:
// many small ones brought in together from the disk, a large one in a
// stream. Its number must be the one the copy had.
FileError ReadCopyBack(int folder, const char* name, uint64_t number, bool direct, uint64_t* checksum,
                       struct stat* info, void (*progress)(uint64_t)) {
  int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NOATIME | O_CLOEXEC);
  if (fd < 0) return errno;
  if (fstat(fd, info) != 0) {
    FileError error = errno;
    close(fd);
    return error;
  }
  const bool longReads = info->st_size >= kLargeCopy && !CopiesDropped;
  if (CopiesDropped) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  else if (!direct || fcntl(fd, F_SETFL, O_NOATIME | O_DIRECT) != 0) posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  FileError error = kNoError;
  if (!S_ISREG(info->st_mode) || static_cast<uint64_t>(info->st_ino) != number) error = kCopyReplaced;
  else if (!ReadBack(fd, longReads ? longBuffer : buffer, longReads ? kLongRead : kCachedRead, checksum, progress))
    error = errno;
  close(fd);
  return error;
}
}  // namespace

FileError VerifyCopy(const HeldFolder& folder, const char* name, const CopyTally& made,
                     void (*progress)(uint64_t bytes)) {
  const int at = static_cast<int>(folder.handle);
  uint64_t checksum = 0;
  struct stat info;
  FileError error = ReadCopyBack(at, name, made.number, true, &checksum, &info, progress);
  if (error == EINVAL) error = ReadCopyBack(at, name, made.number, false, &checksum, &info, progress);
  if (error != kNoError || checksum == made.checksum) return error;
  // Not the file: removed, while the name still leads to it.
  struct stat named;
  if (fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != info.st_ino ||
      named.st_dev != info.st_dev || unlinkat(at, name, 0) != 0)
    return kCopyNotRemoved;
  return kCopyDiffers;
}

FileError FlushCopies(const HeldFolder& folder) {
  StartFlush(static_cast<int>(folder.handle), true);
  FileError error = writeOutError;
  writeOutError = kNoError;
  return error;
}
