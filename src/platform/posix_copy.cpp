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

// Copies the bytes from offset up to end to the same place in the copy. A
// file that has become shorter ends the copy early; one that grows is copied
// only as far as end. False with errno set.
bool CopyPart(int from, int to, off_t offset, off_t end) {
  static thread_local char buffer[1 << 18];
  while (offset < end) {
    size_t wanted = static_cast<size_t>(std::min<off_t>(end - offset, static_cast<off_t>(sizeof buffer)));
    ssize_t got = pread(from, buffer, wanted, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(to, buffer, static_cast<size_t>(got), offset)) return false;
    offset += got;
  }
  return true;
}

// Copies the content as long as the file was when it was opened. A file that
// takes less room than its size has holes, which are kept: it is copied part
// by part, and a hole at the end is made by the copy's size alone. False
// with errno set.
bool CopyContent(int from, int to, off_t size, bool holes) {
  if (!holes) return CopyPart(from, to, 0, size);
  for (off_t data = 0; data < size;) {
    data = lseek(from, data, SEEK_DATA);
    // The file system cannot tell the holes: the whole file, zeros and all.
    if (data < 0 && errno == EINVAL) return CopyPart(from, to, 0, size);
    if (data < 0 && errno != ENXIO) return false;
    if (data < 0 || data >= size) break;  // only a hole is left
    off_t hole = lseek(from, data, SEEK_HOLE);
    if (hole < 0 || !CopyPart(from, to, data, std::min(hole, size))) return false;
    data = hole;
  }
  return ftruncate(to, size) == 0;
}

// Whether a file system answers that it keeps no permissions (FAT through
// FUSE, phones, some shares): the copy then stands with what it gives.
bool KeepsNoPermissions(int error) { return error == ENOSYS || error == EPERM || error == EOPNOTSUPP; }

// The content, the permissions and the last write time. The permissions are
// the plain ones: set-user-ID, set-group-ID and sticky would give the copy,
// now of another owner, powers its source never had.
FileError WriteCopy(int from, int to, const struct stat& info, bool flush) {
  struct timespec times[2] = {{0, UTIME_NOW}, info.st_mtim};
  if (!CopyContent(from, to, info.st_size, info.st_blocks < info.st_size / 512)) return errno;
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
  RemoveLeftoverCopies(folder);
  SettleWay(folder);
}

FileError CopyWholeFile(const HeldFolder& from, const char* name, const HeldFolder& to, const char* newName,
                        ReplaceCheck mayReplace) {
  if (!settled || !IsSameFile(way.folder, to.identity)) SettleWay(to);
  const int folder = static_cast<int>(to.handle);
  struct stat info;
  FileError error = kNoError;
  int source = OpenSourceAt(static_cast<int>(from.handle), name, false, &info);
  if (source < 0) {
    // A card pulled out fails the file in hand, and every file after it.
    error = errno == EISDIR || errno == ENODEV ? kNotOrdinaryFile : errno == ESTALE ? kFileReplaced : errno;
    return CheckHeldFolder(from) == kNoError ? error : kFolderGone;
  }
  char temporary[kTemporaryNameSize] = "";
  int copy = way.naming == kByRename ? MakeLockedTemporary(folder, kCopyPrefix, temporary)
                                         : OpenUnnamed(folder);
  if (copy < 0) {
    error = errno;
    temporary[0] = '\0';
  } else {
    if (temporary[0] != '\0') SetCopyInProgress(folder, temporary);
    error = WriteCopy(source, copy, info, way.flushEach);
  }
  close(source);
  // Some file systems report a failed write only when the file is closed: a
  // named copy is closed before it takes its name.
  if (error == kNoError && way.naming == kByRename) {
    error = close(copy) == 0 || errno == EINTR ? kNoError : errno;
    copy = -1;
  }
  if (error == kNoError) error = NameCopy(copy, folder, temporary, newName, mayReplace);
  if (error == kNoError && way.naming == kByRename && !KeepWriteTime(folder, newName, info.st_mtim))
    error = kWriteTimeLost;
  if (copy >= 0 && close(copy) != 0 && errno != EINTR && error == kNoError) {
    error = errno;
    unlinkat(folder, newName, 0);  // the unnamed copy just linked: not written whole
  }
  if (temporary[0] != '\0') unlinkat(folder, temporary, 0);
  SetCopyInProgress(-1, nullptr);
  return error == kNoError || CheckHeldFolder(from) == kNoError ? error : kFolderGone;
}

FileError FlushCopies(const HeldFolder& folder) {
  // A folder held only to be searched is opened anew to be flushed.
  int fd = openat(static_cast<int>(folder.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  FileError error = syncfs(fd) == 0 ? kNoError : errno;
  close(fd);
  return error;
}
