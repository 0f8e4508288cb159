// How a source file is opened for reading, by the copy and the read-ahead alike.
#pragma once

#include <errno.h>
#include <fcntl.h>

// Opens without blocking, since a pipe put in a file's place would hold the
// reader for ever, and without touching the access time (one of the times a
// stamp is taken from). The kernel refuses O_NOATIME on a file of another
// owner: the copy must read it all the same, while a mere hint such as the
// read-ahead passes over it (onlyWithoutAccess: -1 with EPERM).
inline int OpenSourceAt(int folder, const char* name, bool onlyWithoutAccess) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  int fd = openat(folder, name, flags | O_NOATIME);
  if (fd < 0 && errno == EPERM && !onlyWithoutAccess) fd = openat(folder, name, flags);
  return fd;
}
