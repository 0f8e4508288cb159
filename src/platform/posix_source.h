// How a source file is opened for reading, by the copy and the read-ahead
// alike: looked at first, so that a pipe or a device put in a file's place is
// never opened (a writer waiting on a pipe would be let go and its data
// lost), then opened and checked to be the file that was looked at.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens without blocking, since something put in the file's place between
// the look and the open would hold the reader for ever, and without touching
// the access time (one of the times a stamp is taken from). The kernel
// refuses O_NOATIME on a file of another owner: the copy must read it all
// the same, while a mere hint such as the read-ahead passes over it
// (onlyWithoutAccess: -1 with EPERM). -1 with errno set, to EISDIR for a
// folder, ENODEV for any other entry that is no ordinary file, and ESTALE
// for another file that took the name between the look and the open. The
// descriptor that is given blocks again.
inline int OpenSourceAt(int folder, const char* name, bool onlyWithoutAccess, struct stat* info) {
  struct stat looked;
  if (fstatat(folder, name, &looked, 0) != 0) return -1;
  if (!S_ISREG(looked.st_mode)) {
    errno = S_ISDIR(looked.st_mode) ? EISDIR : ENODEV;
    return -1;
  }
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  int fd = openat(folder, name, flags | O_NOATIME);
  if (fd < 0 && errno == EPERM && !onlyWithoutAccess) fd = openat(folder, name, flags);
  if (fd < 0) return -1;
  int error = 0, state = fcntl(fd, F_GETFL);
  if (fstat(fd, info) != 0 || state < 0 || fcntl(fd, F_SETFL, state & ~O_NONBLOCK) != 0) error = errno;
  else if (!S_ISREG(info->st_mode)) error = ENODEV;
  else if (info->st_dev != looked.st_dev || info->st_ino != looked.st_ino) error = ESTALE;
  if (error == 0) return fd;
  close(fd);
  errno = error;
  return -1;
}

// Whether any of the open file's content is in memory; true where that
// cannot be told.
bool HasPagesInMemory(int fd, off_t size);
