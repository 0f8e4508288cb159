// The whole-file copy on POSIX, relative to the two held folders. Each copy
// is written into an unnamed file kept open (where the target's file system
// has them), else under a hidden temporary name, and takes its new name only
// once a flush of the target's file system that began after it was written
// has ended: a partly written copy, or one whose content has not reached the
// disk, never stands under its final name, also across a power cut, which
// leaves nothing of an unnamed one.
#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <dirent.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "checksum.h"
#include "os.h"
#include "posix_identity.h"
#include "posix_source.h"
#include "posix_temporary.h"

namespace {
// The copies wait for their names in batches, each covered by one flush of
// the target's file system (syncfs, which also reaches the disk under a file
// system kept in a file). A batch ends at 128 MiB of content, each file
// counted for at least a block for its inode and its entry, or at 4,096
// copies; its flush runs on a thread of its own while the next batch is
// written, and the next one waits for it. So at most two batches are not on
// the disk at any moment (256 MiB, which a stick that writes 20 MB/s puts on
// its disk in some thirteen seconds, and 8,192 open files or temporaries),
// the bar follows the disk rather than the cache, and the names of a batch
// reach the disk with the next flush. A large copy counts as it goes, so
// that a flush also comes within a file; but where the disk below can be
// reached without one, each 16 MiB of it is started on its way as it is
// written and the chunk four before waited for (sync_file_range: no commit
// of the journal, no flush of the disk's own cache, which every 128 MiB of a
// large file cost it half again the time of cp and sync), and what was
// waited for is not counted: at most five chunks of the copy are unwritten.
constexpr off_t kWindow = 128 << 20;
constexpr off_t kChunk = 16 << 20;
constexpr off_t kChunksAhead = 4;
constexpr size_t kBatchCopies = 4096;
constexpr off_t kFileCost = 4096;
// Descriptors kept for other things than the waiting copies.
constexpr rlim_t kOtherDescriptors = 256;

// One worker copies and reads back at a time. Not per thread: each thread
// started (the flush's among them) would get a megabyte of its own.
alignas(4096) char buffer[1 << 20];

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

// Whether a wait for a file's pages reaches the disk below the file system
// on this block device (sysfs's folder of it): not under a loop device that
// writes its file through the cache, nor where that cannot be told.
bool WaitsReachDisk(const std::string& device) {
  char dio = '0';
  int fd = open((device + "/loop/dio").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fd = open((device + "/../loop/dio").c_str(), O_RDONLY | O_CLOEXEC);  // a partition of one
  if (fd >= 0) {
    const bool read1 = read(fd, &dio, 1) == 1;
    close(fd);
    return read1 && dio == '1';
  }
  // A device made of others (device-mapper, RAID) reaches the disk where
  // each of them does.
  DIR* slaves = opendir((device + "/slaves").c_str());
  if (slaves == nullptr) return false;
  bool reaches = true;
  while (struct dirent* entry = readdir(slaves))
    if (entry->d_name[0] != '.') reaches = reaches && WaitsReachDisk(device + "/slaves/" + entry->d_name);
  closedir(slaves);
  return reaches;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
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
  return S_ISLNK(entry.st_mode) ? kNoError : mayReplace(IdentityOf(entry), name);
}

// How copies are named in the target folder, settled once for the run: an
// unnamed file linked in by its descriptor (recent kernels allow that to
// everyone, older ones only to those who may search any folder), the same
// through /proc, or a named temporary file renamed (file systems without
// unnamed files: FAT, FUSE, some network file systems).
enum Naming { kByDescriptor, kByProc, kByRename };

int OpenUnnamed(int folder) { return openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); }

bool LinkUnnamed(int fd, Naming naming, int folder, const char* name) {
  if (naming == kByDescriptor) return linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0;
  char link[32];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, link, folder, name, AT_SYMLINK_FOLLOW) == 0;
}

// Tries each way of linking an unnamed file in the folder once, with a file
// of a temporary name that is removed again.
Naming SettleNaming(int folder) {
  int fd = OpenUnnamed(folder);
  if (fd < 0) return kByRename;
  char name[kTemporaryNameSize];
  NewTemporaryName(kCopyPrefix, name);
  Naming found = kByRename;
  for (Naming naming : {kByDescriptor, kByProc})
    if (LinkUnnamed(fd, naming, folder, name)) {
      found = naming;
      unlinkat(folder, name, 0);
      break;
    }
  close(fd);
  return found;
}

// The copies of one run on their way to the disk and to their names, from
// BeginCopies to FinishCopies.
class WriteOut {
 public:
  WriteOut(const HeldFolder& folder, const CopyCalls& calls);
  FileError Copy(const HeldFolder& from, const char* name, const char* newName, unsigned sequence);
  FileError Finish();

 private:
  // A copy written, waiting for its flush: an unnamed file kept open, or a
  // closed one under its temporary name.
  struct Waiting {
    int fd;  // -1: named
    std::string temporary, newName, name;
    int note;  // the temporary, for a signal that ends the program meanwhile
    unsigned sequence;
    uint64_t checksum;
    struct timespec write;
  };
  // The content of the copy in hand as it is written.
  struct Content {
    int from, to;
    off_t fed;      // what the checksum has taken
    off_t started;  // how far the copy was started on its way to the disk
  };

  FileError WriteCopy(Content& content, const struct stat& info);
  bool CopyContent(Content& content, off_t size, bool holes);
  bool CopyPart(Content& content, off_t offset, off_t end);
  void FeedZeros(Content& content, off_t upTo);
  void Written(Content& content, off_t upTo, off_t bytes);
  void Rotate(bool wait);
  void EndFlush();
  FileError NameUnnamed(const Waiting& copy, uint64_t* number);
  FileError NameTemporary(const Waiting& copy, uint64_t* number);
  static void Flush(void* self);

  const HeldFolder& target_;
  const int folder_;
  const CopyCalls calls_;
  int flushed_ = -1;  // the descriptor every flush of the run goes through
  bool flushEach_ = false;
  bool streams_ = false;  // large copies go to the disk chunk by chunk
  Naming naming_ = kByRename;
  size_t batchCopies_ = kBatchCopies;
  std::vector<Waiting> written_;   // since the flush on its way began
  std::vector<Waiting> flushing_;  // covered by the flush on its way
  off_t unflushed_ = 0;            // bytes written since the flush on its way began
  rt::ThreadHandle flushThread_ = nullptr;
  FileError flushResult_ = kNoError;
  FileError firstError_ = kNoError;
};

// FUSE passes a flush of the whole file system on to only some of its
// servers: there each copy is flushed itself before it is closed. The flush
// goes through one descriptor opened now, which reports every error the
// disk met since, whoever else flushed meanwhile.
WriteOut::WriteOut(const HeldFolder& folder, const CopyCalls& calls)
    : target_(folder), folder_(static_cast<int>(folder.handle)), calls_(calls) {
  if (folder.handle == kNotHeld) return;
  RemoveLeftoverCopies(folder);
  struct statfs system;
  flushEach_ = fstatfs(folder_, &system) == 0 && system.f_type == FUSE_SUPER_MAGIC;
  struct stat device;
  streams_ = !flushEach_ && fstat(folder_, &device) == 0 &&
             WaitsReachDisk("/sys/dev/block/" + std::to_string(major(device.st_dev)) + ":" +
                            std::to_string(minor(device.st_dev)));
  // A folder that may only be searched is flushed through its first copy.
  flushed_ = openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  naming_ = SettleNaming(folder_);
  // Two batches of unnamed files are open at once: as many as the process
  // may have, up to its hard limit.
  struct rlimit open;
  if (naming_ != kByRename && getrlimit(RLIMIT_NOFILE, &open) == 0) {
    const rlim_t wanted = 2 * kBatchCopies + kOtherDescriptors;
    if (open.rlim_cur < wanted) {
      open.rlim_cur = std::min(wanted, open.rlim_max);
      if (setrlimit(RLIMIT_NOFILE, &open) != 0) getrlimit(RLIMIT_NOFILE, &open);
    }
    if (open.rlim_cur < wanted)
      batchCopies_ = open.rlim_cur > kOtherDescriptors + 32 ? (open.rlim_cur - kOtherDescriptors) / 2 : 16;
  }
}

void WriteOut::Flush(void* self) {
  WriteOut* out = static_cast<WriteOut*>(self);
  out->flushResult_ = syncfs(out->flushed_) == 0 ? kNoError : errno;
}

// Waits for the flush on its way, if one is, and names the copies it
// covered; where it failed they may not be on the disk, and go.
void WriteOut::EndFlush() {
  if (flushThread_ != nullptr) rt::WaitForThread(flushThread_);
  flushThread_ = nullptr;
  const FileError error = flushResult_;
  flushResult_ = kNoError;
  if (error != kNoError && firstError_ == kNoError) firstError_ = error;
  for (const Waiting& copy : flushing_) {
    uint64_t number = 0;
    FileError named = error;
    if (named == kNoError) named = copy.fd >= 0 ? NameUnnamed(copy, &number) : NameTemporary(copy, &number);
    else if (copy.fd >= 0) close(copy.fd);
    if (named != kNoError && named != kWriteTimeLost && copy.fd < 0) unlinkat(folder_, copy.temporary.c_str(), 0);
    ForgetTemporary(copy.note);
    calls_.named(CopyMade{copy.sequence, copy.name.c_str(), named, copy.checksum, number});
  }
  flushing_.clear();
}

// Ends the flush on its way and starts one for what was written since: on a
// thread of its own unless told to wait (or no thread can be started).
void WriteOut::Rotate(bool wait) {
  EndFlush();
  flushing_.swap(written_);
  unflushed_ = 0;
  if (!wait && (flushThread_ = rt::BeginThread(Flush, 0, this)) != nullptr) return;
  Flush(this);
}

void WriteOut::Written(Content& content, off_t upTo, off_t bytes) {
  calls_.written(static_cast<uint64_t>(bytes));
  unflushed_ += bytes;
  const unsigned wait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  for (; streams_ && upTo - content.started >= kChunk; content.started += kChunk) {
    sync_file_range(content.to, content.started, kChunk, SYNC_FILE_RANGE_WRITE);
    const off_t behind = content.started - kChunksAhead * kChunk;
    if (behind < 0) continue;
    if (sync_file_range(content.to, behind, kChunk, wait) == 0) unflushed_ = std::max<off_t>(unflushed_ - kChunk, 0);
    else if (firstError_ == kNoError) firstError_ = errno;
  }
  if (unflushed_ >= kWindow) Rotate(false);
}

// The checksum takes the zeros of a hole up to the offset.
void WriteOut::FeedZeros(Content& content, off_t upTo) {
  static const char zeros[1 << 16] = {};
  for (; content.fed < upTo; content.fed += std::min<off_t>(upTo - content.fed, sizeof zeros))
    AddToChecksum(zeros, static_cast<size_t>(std::min<off_t>(upTo - content.fed, sizeof zeros)));
}

// Copies the bytes from offset up to end to the same place in the copy,
// through the program, so that the checksum takes every byte. A file that has
// become shorter ends the copy early; one that grows is copied only as far as
// end. False with errno set.
bool WriteOut::CopyPart(Content& content, off_t offset, off_t end) {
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
    Written(content, offset, got);
  }
  return true;
}

// Copies the content as long as the file was when it was opened. A file that
// takes less room than its size has holes, which are kept: it is copied part
// by part, and a hole at the end is made by the copy's size alone. False
// with errno set.
bool WriteOut::CopyContent(Content& content, off_t size, bool holes) {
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
  if (!holes) return CopyPart(content, 0, size);
  FeedZeros(content, size);
  return ftruncate(content.to, size) == 0;
}

// The content, the permissions and the last write time, of a source that did
// not change while it was read: its size and change time after the copy are
// those it had when it was opened, else the copy is neither version of it.
// The permissions are the plain ones: set-user-ID, set-group-ID and sticky
// would give the copy, now of another owner, powers its source never had.
FileError WriteOut::WriteCopy(Content& content, const struct stat& info) {
  struct timespec times[2] = {{0, UTIME_NOW}, info.st_mtim};
  struct stat after;
  if (!CopyContent(content, info.st_size, info.st_blocks < info.st_size / 512) || fstat(content.from, &after) != 0)
    return errno;
  if (after.st_size != info.st_size || !SameTime(after.st_mtim, info.st_mtim) || !SameTime(after.st_ctim, info.st_ctim))
    return kSourceChanged;
  // A file system that keeps no permissions (FAT through FUSE, phones, some
  // shares) gives the copy what it gives.
  if (fchmod(content.to, info.st_mode & 0777) != 0 && errno != ENOSYS && errno != EPERM && errno != EOPNOTSUPP)
    return errno;
  if (futimens(content.to, times) != 0 || (flushEach_ && fdatasync(content.to) != 0)) return errno;
  return kNoError;
}

FileError WriteOut::Copy(const HeldFolder& from, const char* name, const char* newName, unsigned sequence) {
  struct stat info;
  int source = OpenSourceAt(static_cast<int>(from.handle), name, false, &info);
  if (source < 0) {
    // A card pulled out, or a FUSE server gone, fails the file in hand and
    // every file after it.
    if (errno == ENOTCONN) return kFolderGone;
    FileError error = errno == EISDIR || errno == ENODEV ? kNotOrdinaryFile : errno == ESTALE ? kFileReplaced : errno;
    return CheckHeldFolder(from) == kNoError ? error : kFolderGone;
  }
  const bool unnamed = naming_ != kByRename;
  char temporary[kTemporaryNameSize] = "";
  int copy = unnamed ? OpenUnnamed(folder_) : MakeLockedTemporary(folder_, kCopyPrefix, temporary);
  FileError error = copy >= 0 ? kNoError : errno;
  uint64_t checksum = 0;
  const int note = copy >= 0 && !unnamed ? NoteTemporary(folder_, temporary) : -1;
  if (copy >= 0) {
    if (flushed_ < 0) flushed_ = fcntl(copy, F_DUPFD_CLOEXEC, 0);
    Content content = {source, copy, 0, 0};
    StartChecksum();
    error = WriteCopy(content, info);
    checksum = FinishChecksum();
    // Some file systems report a failed write only when the file is closed:
    // a named copy is closed now, an unnamed one once it has its name.
    if ((!unnamed || error != kNoError) && close(copy) != 0 && errno != EINTR && error == kNoError) error = errno;
  }
  close(source);
  if (error == kNoError) {
    written_.push_back(Waiting{unnamed ? copy : -1, temporary, newName, name, note, sequence, checksum, info.st_mtim});
    if ((unflushed_ += kFileCost) >= kWindow || written_.size() >= batchCopies_) Rotate(false);
    return kNoError;
  }
  if (copy >= 0 && !unnamed) unlinkat(folder_, temporary, 0);
  ForgetTemporary(note);
  // A FUSE server gone answers every call so, while its folder may still
  // look reachable.
  if (error == ENOTCONN && CheckHeldFolder(target_) == kNoError) return kFolderGone;
  return CheckHeldFolder(from) == kNoError ? error : kFolderGone;
}

// Where the name is taken, it is looked at, and replaced where that is
// allowed; replacing takes a rename, so the unnamed copy gets a temporary
// name first. The file is closed once named: where that fails, it was not
// written whole, and its name goes again.
FileError WriteOut::NameUnnamed(const Waiting& copy, uint64_t* number) {
  const char* name = copy.newName.c_str();
  FileError error = kNoError;
  if (!LinkUnnamed(copy.fd, naming_, folder_, name)) {
    char temporary[kTemporaryNameSize] = "";
    error = errno == EEXIST ? MayReplaceTarget(folder_, name, calls_.mayReplace) : errno;
    for (int attempt = 0; error == kNoError && temporary[0] == '\0' && attempt < 100; attempt++) {
      NewTemporaryName(kCopyPrefix, temporary);
      if (!LinkUnnamed(copy.fd, naming_, folder_, temporary)) temporary[0] = '\0';
      if (temporary[0] == '\0' && errno != EEXIST) error = errno;
    }
    if (error == kNoError && temporary[0] == '\0') error = EEXIST;
    if (error == kNoError && renameat(folder_, temporary, folder_, name) != 0) error = errno;
    if (error != kNoError && temporary[0] != '\0') unlinkat(folder_, temporary, 0);
  }
  struct stat made;
  if (error == kNoError && fstat(copy.fd, &made) != 0) error = errno;
  if (close(copy.fd) != 0 && errno != EINTR && error == kNoError) {
    error = errno;
    unlinkat(folder_, name, 0);
  }
  if (error == kNoError) *number = static_cast<uint64_t>(made.st_ino);
  return error;
}

// Gives a copy whose content is on the disk its name: at once where the name
// is free; only a name that is taken is looked at, and replaced where that is
// allowed. Some network and FUSE file systems cannot rename without
// replacing: there the name is looked at first. Some give the renamed file
// the time of the rename (FAT through FUSE), while what the system shows of
// it may still be from before: the last write time is set once more. The
// number is the copy's as its name shows it: views that number their files
// by name give a renamed one another.
FileError WriteOut::NameTemporary(const Waiting& copy, uint64_t* number) {
  const char* temporary = copy.temporary.c_str();
  const char* name = copy.newName.c_str();
  if (renameat2(folder_, temporary, folder_, name, RENAME_NOREPLACE) != 0) {
    const bool cannotKeep = errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
    if (errno != EEXIST && !cannotKeep) return errno;
    FileError error = MayReplaceTarget(folder_, name, calls_.mayReplace);
    if (error != kNoError) return error;
    if (renameat(folder_, temporary, folder_, name) != 0) return errno;
  }
  struct timespec times[2] = {{0, UTIME_NOW}, copy.write};
  const bool timeKept = utimensat(folder_, name, times, AT_SYMLINK_NOFOLLOW) == 0;
  struct stat named;
  if (fstatat(folder_, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  *number = static_cast<uint64_t>(named.st_ino);
  return timeKept ? kNoError : kWriteTimeLost;
}

// The copies written are put on the disk and named, then the names too.
FileError WriteOut::Finish() {
  if (flushed_ < 0 && written_.empty()) return firstError_;
  Rotate(true);
  EndFlush();
  if (syncfs(flushed_) != 0 && firstError_ == kNoError) firstError_ = errno;
  if (flushed_ >= 0) close(flushed_);
  return firstError_;
}

std::optional<WriteOut> writeOut;
}  // namespace

void BeginCopies(const HeldFolder& folder, const CopyCalls& calls) { writeOut.emplace(folder, calls); }

FileError CopyWholeFile(const HeldFolder& from, const char* name, const char* newName, unsigned sequence) {
  return writeOut->Copy(from, name, newName, sequence);
}

FileError FinishCopies() {
  const FileError error = writeOut->Finish();
  writeOut.reset();
  return error;
}

namespace {
// A large copy read past the cache is read in long reads: each waits for the
// disk, and one of 8 MiB keeps it busy where 1 MiB leaves it idle in between.
// Through the cache, where the system reads ahead, reads of 256 KiB are still
// in the processor's cache when the checksum takes them.
constexpr size_t kLongRead = 8 << 20;
constexpr size_t kCachedRead = 256 << 10;
alignas(4096) char longBuffer[kLongRead];

// Reads the whole file into the checksum; false with errno set.
bool ReadAll(int fd, char* into, size_t size, uint64_t* checksum, const std::function<void(uint64_t)>* read) {
  StartChecksum();
  for (off_t offset = 0;;) {
    ssize_t got = pread(fd, into, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    AddToChecksum(into, static_cast<size_t>(got));
    offset += got;
    if (read != nullptr) (*read)(static_cast<uint64_t>(got));
  }
  *checksum = FinishChecksum();
  return true;
}

// Reads an open copy from the disk into the checksum: through the cache where
// its content is known to have left memory (the system reads ahead there:
// many small copies brought in together, a large one in a stream), else past
// the cache (O_DIRECT). Where the file system does not take that, the copy's
// cached pages are dropped, which the flush has left clean; one whose pages
// stay (another program maps them) cannot be read from the disk.
FileError ReadFromDisk(int fd, off_t size, bool leftMemory, uint64_t* checksum,
                       const std::function<void(uint64_t)>& read) {
  const int flags = fcntl(fd, F_GETFL);
  if (!leftMemory && flags >= 0 && fcntl(fd, F_SETFL, flags | O_DIRECT) == 0)
    return ReadAll(fd, longBuffer, kLongRead, checksum, &read) ? kNoError : errno;
  if (!leftMemory && flags >= 0 && errno != EINVAL) return errno;
  if (!leftMemory) {
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (HasPagesInMemory(fd, size)) return kNotFromDisk;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return ReadAll(fd, buffer, kCachedRead, checksum, &read) ? kNoError : errno;
}
}  // namespace

FileError VerifyCopy(const HeldFolder& folder, const char* name, uint64_t checksum, uint64_t number, bool leftMemory,
                     const std::function<void(uint64_t bytes)>& read) {
  const int at = static_cast<int>(folder.handle);
  int fd = openat(at, name, O_RDONLY | O_NOFOLLOW | O_NOATIME | O_CLOEXEC);
  if (fd < 0 && errno == EPERM) fd = openat(at, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info;
  uint64_t got = 0;
  FileError error = fstat(fd, &info) == 0 ? kNoError : errno;
  if (error == kNoError && (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_ino) != number))
    error = kCopyReplaced;
  if (error == kNoError) error = ReadFromDisk(fd, info.st_size, leftMemory, &got, read);
  close(fd);
  if (error != kNoError || got == checksum) return error;
  // Not the file: removed, while the name still leads to it.
  struct stat named;
  if (fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != info.st_ino ||
      named.st_dev != info.st_dev || unlinkat(at, name, 0) != 0)
    return kCopyNotRemoved;
  return kCopyDiffers;
}

FileError ReadChecksum(const HeldFolder& folder, const char* name, uint64_t* checksum) {
  struct stat info;
  int fd = OpenSourceAt(static_cast<int>(folder.handle), name, false, &info);
  if (fd < 0) return errno;
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  FileError error = ReadAll(fd, buffer, kCachedRead, checksum, nullptr) ? kNoError : errno;
  close(fd);
  return error;
}
