// File operations and the process end on POSIX.
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os.h"
#include "posix_identity.h"
#include "posix_temporary.h"
#include "system_error.h"
#include "text.h"

namespace {
// HOME, else the account's home folder; nullptr when neither is known.
const char* HomeFolder() {
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  struct passwd* account = getpwuid(getuid());
  return account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] != '\0' ? account->pw_dir : nullptr;
}
}  // namespace

// Looked up on every call, so that it follows the environment. A home that
// is no absolute path of a folder, or too long to be remembered with its
// separator, leaves the root.
const char* DefaultFolder() {
  static char folder[kFolderSize];
  const char* home = HomeFolder();
  struct stat info;
  if (home == nullptr || home[0] != '/' || stat(home, &info) != 0 || !S_ISDIR(info.st_mode)) return "/";
  size_t length = strlen(home);
  while (length > 1 && home[length - 1] == '/') length--;
  if (length == 1) return "/";
  if (!FormatText(folder, sizeof folder, "%.*s/", static_cast<int>(length), home)) return "/";
  return folder;
}

void DescribeSystemError(FileError error, char* buffer, size_t size) {
  char text[128];
  snprintf(buffer, size, "%s", strerror_r(error, text, sizeof text));
}

bool IsMissingError(FileError error) { return error == ENOENT || error == ENOTDIR; }

bool RefusesWrites(const HeldFolder& folder, FileError error) {
  // A view may refuse some names alone: only a folder the user may not
  // write to refuses them all.
  return error == EROFS || ((error == EACCES || error == EPERM) &&
                            faccessat(static_cast<int>(folder.handle), ".", W_OK, AT_EACCESS) != 0);
}

FileError HoldFolder(const char* path, HeldFolder* folder) {
  LetGoFolder(folder);
  if (!FormatText(folder->path, sizeof folder->path, "%s", path)) return kNameTooLong;
  // Opened to be read where it may be; a folder that may only be searched is
  // held all the same, for the copies into it.
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    FileError error = errno;
    if (fd >= 0) close(fd);
    return error;
  }
  folder->handle = fd;
  folder->identity = IdentityOf(info);
  return kNoError;
}

void LetGoFolder(HeldFolder* folder) {
  if (folder->handle != kNotHeld) close(static_cast<int>(folder->handle));
  folder->handle = kNotHeld;
}

FileError CheckHeldFolder(const HeldFolder& folder) {
  struct stat held, named;
  if (folder.handle == kNotHeld) return kFolderGone;
  if (fstat(static_cast<int>(folder.handle), &held) != 0) return errno;
  // Removed: it counts no links any more, whatever took its name since.
  if (held.st_nlink == 0) return kFolderGone;
  if (stat(folder.path, &named) != 0) return errno;
  return named.st_dev == held.st_dev && named.st_ino == held.st_ino ? kNoError : kFolderGone;
}

// The copies are written through the held folder alone, which takes them
// also once renamed or unmounted from under its path: the path is looked at
// first.
FileError CheckTargetBeforeCopy(const HeldFolder& target) { return CheckHeldFolder(target); }

FileError ReadEntryIdentity(const HeldFolder& folder, const char* name, FileIdentity* identity) {
  struct stat info;
  if (fstatat(static_cast<int>(folder.handle), name, &info, 0) != 0) return errno;
  *identity = IdentityOf(info);
  return kNoError;
}

PathState LookUpEntry(const HeldFolder& folder, const char* name) {
  struct stat info;
  if (fstatat(static_cast<int>(folder.handle), name, &info, AT_SYMLINK_NOFOLLOW) == 0) return kPathFound;
  return errno == ENOENT ? kPathMissing : kPathUnknown;
}

FileError DeleteEntry(const HeldFolder& folder, const char* name, const FileIdentity& lookedAt) {
  struct stat info;
  const int at = static_cast<int>(folder.handle);
  if (fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return kNotOrdinaryFile;
  if (!IsSameFile(IdentityOf(info), lookedAt)) return kFileReplaced;
  // A file the user may not write is treated as read-only and kept, as the
  // Windows program keeps a read-only file (root included).
  if ((info.st_mode & S_IWUSR) == 0) return kReadOnlyKept;
  return unlinkat(at, name, 0) == 0 ? kNoError : errno;
}

// The lock is on the held descriptor itself: it goes when the run lets the
// folder go, or when the process ends, however it ends. A folder held only
// to be searched cannot be locked, and the run goes on without.
FileError LockFolderForRun(const HeldFolder& folder) {
  if (flock(static_cast<int>(folder.handle), LOCK_EX | LOCK_NB) == 0) return kNoError;
  return errno == EWOULDBLOCK ? kFolderInUse : errno;
}

FileError MakeProbeFile(const HeldFolder& folder, ProbeFile* probe) {
  // The name tried is kept also where the file could not be made: a view may
  // have made it where it cannot show it.
  int fd = MakeLockedTemporary(static_cast<int>(folder.handle), kProbePrefix, probe->name);
  probe->handle = fd;
  return fd >= 0 ? kNoError : errno;
}

bool RemoveProbeFile(const HeldFolder& folder, ProbeFile* probe) {
  bool removed = unlinkat(static_cast<int>(folder.handle), probe->name, 0) == 0;
  close(static_cast<int>(probe->handle));
  return removed;
}

void EndProcess(int code) { _exit(code); }
