// Reading the source ahead of the copy. The copy takes the files in date
// order, which on a disk is a random order: where the files are no longer in
// memory, each small file costs a seek. The system is asked to read them in
// the order of their file numbers instead, which is about the order in which
// they were written, before the copy takes them.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "os.h"
#include "posix_source.h"

namespace {
constexpr size_t kBatchNames = 1 << 20;   // bytes of names sorted at a time
constexpr size_t kBatchEntries = 1 << 16;
constexpr off_t kAheadPerFile = 128 << 10;  // beyond it the copy reads on in sequence
constexpr size_t kSamples = 32;
// The kernel's call that tells how much of a file is cached; the same number
// on every architecture, and missing from older headers.
constexpr long kCachestat = 451;

struct Entry {
  ino_t number;
  uint32_t name;  // offset into the batch's names
};

struct Batch {
  Entry* entries;
  char* names;
  size_t count, used;
};

// Opens a listed ordinary file as the copy does (a link leads to its file),
// but only where its access time stays as it is: a hint must change nothing.
int OpenForReading(int folder, const char* name, struct stat* info) {
  return OpenSourceAt(folder, name, true, info);
}

// Whether the start of the file is out of memory. Where the system cannot
// say (no RWF_NOWAIT on this file system), or the file cannot be opened, it
// counts as in memory, so nothing is read ahead.
bool OutOfMemory(int folder, const char* name) {
  struct stat file;
  int fd = OpenForReading(folder, name, &file);
  if (fd < 0) return false;
  char byte;
  struct iovec vector = {&byte, 1};
  const bool out = preadv2(fd, &vector, 1, 0, RWF_NOWAIT) < 0 && errno == EAGAIN;
  close(fd);
  return out;
}

// Whether enough of a sample of the batch is out of memory for reading it
// ahead to pay. A file read from the disk in date order costs some 90 us
// more than one read ahead, and the look ahead costs some 5 us a file of the
// batch: it pays from a twentieth out, and is asked for from an eighth, so
// that a source nearly all in memory costs only its sample.
bool BatchIsOnTheDisk(int folder, const Batch& batch) {
  size_t step = std::max<size_t>(batch.count / kSamples, 1), looked = 0, out = 0;
  for (size_t i = 0; i < batch.count; i += step, looked++)
    out += OutOfMemory(folder, batch.names + batch.entries[i].name);
  return out > 0 && out * 8 >= looked;
}

// Asks for the start of each ordinary file of the batch, in file-number
// order; false once the budget is spent or the copy was stopped. From the
// disk (dropped given): each file's cached pages are dropped first, all of
// them, also past the budget, and a file whose pages stay in memory is noted
// there and not asked for; one that could not be looked at leaves the folder
// not dropped whole.
bool ReadBatchAhead(int folder, Batch& batch, int64_t& budget, bool (*keepGoing)(), DroppedCopies* dropped) {
  if (!keepGoing()) return false;
  std::sort(batch.entries, batch.entries + batch.count,
            [](const Entry& a, const Entry& b) { return a.number < b.number; });
  if (dropped == nullptr && !BatchIsOnTheDisk(folder, batch)) return true;
  for (size_t i = 0; i < batch.count; i++) {
    if (i % 1024 == 1023 && !keepGoing()) return false;
    struct stat file;
    const char* name = batch.names + batch.entries[i].name;
    int fd = dropped != nullptr ? OpenSourceAt(folder, name, false, &file) : OpenForReading(folder, name, &file);
    if (fd < 0 && dropped != nullptr && errno != ENOENT && errno != EISDIR && errno != ENODEV) dropped->whole = false;
    if (fd < 0) continue;
    bool stays = false;
    if (dropped != nullptr) {
      posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      if ((stays = HasPagesInMemory(fd, file.st_size))) dropped->stayed.push_back(static_cast<uint64_t>(file.st_ino));
    }
    if (file.st_size > 0 && budget > 0 && !stays) {
      off_t length = std::min<off_t>(file.st_size, kAheadPerFile);
      posix_fadvise(fd, 0, length, POSIX_FADV_WILLNEED);
      budget -= length;
    }
    close(fd);
    if (budget <= 0 && dropped == nullptr) return false;
  }
  return true;
}

// Reads the folder in batches of names, each sorted by file number, and asks
// for each batch's files in that order; answers whether every entry listed
// went through.
bool ReadFolderAhead(const HeldFolder& folder, bool (*keepGoing)(), DroppedCopies* dropped) {
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return false;
  // A quarter of the memory, so what is read ahead is still there when the
  // copy comes to it.
  int64_t budget = static_cast<int64_t>(pages) * pageSize / 4;
  Batch batch = {static_cast<Entry*>(malloc(kBatchEntries * sizeof(Entry))),
                 static_cast<char*>(malloc(kBatchNames)), 0, 0};
  int fd = openat(static_cast<int>(folder.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
  if (listing == nullptr && fd >= 0) close(fd);
  bool going = batch.entries != nullptr && batch.names != nullptr && listing != nullptr;
  bool whole = false;  // every entry listed went through
  while (going) {
    errno = 0;
    struct dirent* entry = readdir(listing);
    const bool listed = entry != nullptr || errno == 0;
    size_t length = entry ? strlen(entry->d_name) + 1 : 0;
    bool full = batch.count == kBatchEntries || batch.used + length > kBatchNames;
    if (entry == nullptr || full) {
      going = ReadBatchAhead(dirfd(listing), batch, budget, keepGoing, dropped) && entry != nullptr;
      whole = going || (entry == nullptr && listed && keepGoing());
      batch.count = batch.used = 0;
    }
    const bool mayBeFile = entry != nullptr && (entry->d_type == DT_REG || entry->d_type == DT_LNK ||
                                                entry->d_type == DT_UNKNOWN);
    if (!going || entry->d_name[0] == '.' || !mayBeFile) continue;
    memcpy(batch.names + batch.used, entry->d_name, length);
    batch.entries[batch.count++] = {entry->d_ino, static_cast<uint32_t>(batch.used)};
    batch.used += length;
  }
  if (listing) closedir(listing);
  free(batch.entries);
  free(batch.names);
  return whole;
}
}  // namespace

void ReadAheadFolder(const HeldFolder& folder, bool (*keepGoing)()) { ReadFolderAhead(folder, keepGoing, nullptr); }

DroppedCopies DropCopies(const HeldFolder& folder, bool (*keepGoing)()) {
  DroppedCopies dropped;
  dropped.whole = true;
  dropped.whole = ReadFolderAhead(folder, keepGoing, &dropped) && dropped.whole;
  std::sort(dropped.stayed.begin(), dropped.stayed.end());
  return dropped;
}

// How much of the file the page cache holds: cachestat where the kernel has
// it (6.5 on), else mincore over a mapping of the file, a span at a time.
bool HasPagesInMemory(int fd, off_t size) {
  struct {
    uint64_t offset, length;
  } range = {0, 0};
  struct {
    uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
  } cached;
  if (syscall(kCachestat, fd, &range, &cached, 0) == 0) return cached.cache > 0;
  constexpr off_t kSpan = 64 << 20;
  static unsigned char resident[kSpan / 4096];
  const long page = sysconf(_SC_PAGESIZE);
  for (off_t at = 0; at < size; at += kSpan) {
    const size_t length = static_cast<size_t>(std::min(size - at, kSpan));
    void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, at);
    if (map == MAP_FAILED) return true;
    const size_t pages = (length + page - 1) / page;
    bool any = mincore(map, length, resident) != 0 ||
               std::any_of(resident, resident + pages, [](unsigned char state) { return (state & 1) != 0; });
    munmap(map, length);
    if (any) return true;
  }
  return false;
}

bool IsFileInMemory(const HeldFolder& folder, const char* name) {
  return !OutOfMemory(static_cast<int>(folder.handle), name);
}
