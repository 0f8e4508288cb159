#include "posix_temporary.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "clock.h"
#include "os.h"
#include "text.h"

namespace {
// The temporary copies of the run, for the signal handler: each note's
// count is odd while the worker changes it, so the handler never takes a torn
// name. Every part is a lock-free atomic, which a handler may read; each is
// written with release and read with acquire, so that a part of a newer
// name read brings the odd count with it, on every processor.
struct Note {
  std::atomic<unsigned> writes{0};
  std::atomic<int> folder{-1};
  std::atomic<uint64_t> tail[2];
};
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
              std::atomic<uint64_t>::is_always_lock_free);
Note notes[kNotedTemporaries];
int nextNote = 0;  // where the worker looks for a free note first

// Changes a note: its folder (-1: none) and, for a new one, the name's tail.
void Write(Note& note, int folder, const uint64_t* words) {
  const unsigned count = note.writes.load(std::memory_order_relaxed);
  note.writes.store(count + 1, std::memory_order_relaxed);
  note.folder.store(folder, std::memory_order_release);
  for (int i = 0; words != nullptr && i < 2; i++) note.tail[i].store(words[i], std::memory_order_release);
  note.writes.store(count + 2, std::memory_order_release);
}

// The note's folder and name as one write left them; false for a note the
// worker keeps changing (a handler gives up on it rather than wait for ever).
bool Read(const Note& note, int* folder, char name[kTemporaryNameSize]) {
  for (int tries = 0; tries < 1000; tries++) {
    const unsigned before = note.writes.load(std::memory_order_acquire);
    *folder = note.folder.load(std::memory_order_acquire);
    uint64_t words[2] = {note.tail[0].load(std::memory_order_acquire), note.tail[1].load(std::memory_order_acquire)};
    if (before % 2 != 0 || note.writes.load(std::memory_order_relaxed) != before) continue;
    const size_t prefix = strlen(kCopyPrefix);
    memcpy(name, kCopyPrefix, prefix);
    memcpy(name + prefix, words, kTemporaryTail);
    name[prefix + kTemporaryTail] = '\0';
    return true;
  }
  return false;
}

// Whether the folder lies on a disk of this machine, whose locks every path
// to the folder shares (not FUSE, not a network file system).
bool OnLocalDisk(int folder) {
  static const long kLocal[] = {EXT4_SUPER_MAGIC, XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC, TMPFS_MAGIC, MSDOS_SUPER_MAGIC,
                                EXFAT_SUPER_MAGIC, F2FS_SUPER_MAGIC, 0x5346544e /* NTFS */};
  struct statfs system;
  return fstatfs(folder, &system) == 0 &&
         std::find(std::begin(kLocal), std::end(kLocal), static_cast<long>(system.f_type)) != std::end(kLocal);
}
}  // namespace

void FillRandom(unsigned char* bytes, size_t count) {
  if (getrandom(bytes, count, GRND_NONBLOCK) == static_cast<ssize_t>(count)) return;
  // Early in boot: time, process and a counter, mixed.
  static std::atomic<uint64_t> counter{0};
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  MixRandom(static_cast<uint64_t>(now.tv_sec) * 1000000007u + static_cast<uint64_t>(now.tv_nsec) +
                (static_cast<uint64_t>(getpid()) << 32) + counter++ * 0x9E3779B97F4A7C15u,
            bytes, count);
}

int MakeLockedTemporary(int folder, const char* prefix, char name[kTemporaryNameSize]) {
  for (int attempt = 0; attempt < 100; attempt++) {
    NewTemporaryName(prefix, name);
    int fd = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    // Locked where the file system keeps locks: a run on this machine never
    // takes it, however old it looks.
    if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

void RemoveLeftoverCopies(const HeldFolder& folder) {
  int at = openat(static_cast<int>(folder.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = at >= 0 ? fdopendir(at) : nullptr;
  if (dir == nullptr) {
    if (at >= 0) close(at);
    return;
  }
  const time_t now = static_cast<time_t>(SecondsNow());
  const bool alone = LockFolderForRun(folder) == kNoError && OnLocalDisk(at);
  const int64_t age = alone ? kLeftoverSecondsAlone : kLeftoverSeconds;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    struct stat named, held;
    // Looked at before it is opened: a link or a pipe of that name is never
    // followed or opened. Only the program's own, of this user, that has not
    // changed for long: a run still going changes its copy as it writes,
    // through whatever path it reaches the folder.
    if (!IsTemporaryName(name) || fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != geteuid() || now - std::max(named.st_mtime, named.st_ctime) < age)
      continue;
    int fd = openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Still the file that was looked at, and held by no run on this machine
    // (where the file system keeps no locks, its age alone tells).
    if (fstat(fd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
        (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK))
      unlinkat(at, name, 0);
    close(fd);
  }
  closedir(dir);
}

int NoteTemporary(int folder, const char* name) {
  for (int looked = 0; looked < kNotedTemporaries; looked++) {
    Note& note = notes[nextNote];
    const int index = nextNote;
    nextNote = (nextNote + 1) % kNotedTemporaries;
    if (note.folder.load(std::memory_order_relaxed) >= 0) continue;
    uint64_t words[2] = {};
    memcpy(words, name + strlen(kCopyPrefix), kTemporaryTail);
    Write(note, folder, words);
    return index;
  }
  return -1;
}

void ForgetTemporary(int note) {
  if (note >= 0) Write(notes[note], -1, nullptr);
}

void DiscardCopyInProgress() {
  for (const Note& note : notes) {
    int folder;
    char name[kTemporaryNameSize];
    if (Read(note, &folder, name) && folder >= 0) unlinkat(folder, name, 0);
  }
}
