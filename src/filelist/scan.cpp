#include <cstring>

#include "filelist.h"
#include "state/run_report.h"
#include "state/shared_state.h"

namespace {
// Allocates a name block holding the name; the scan cannot go on without it.
BlockHandle NewNameBlock(const char* name) {
  size_t length = strlen(name);
  BlockHandle block = AllocBlock(length + 1);
  if (block == nullptr) ReportFatalError(kNameAllocFailed);
  char* text = static_cast<char*>(LockBlock(block));
  memcpy(text, name, length + 1);
  UnlockBlock(block);
  return block;
}

// Fills a new node with its name and stamp; it links to itself as the last.
// The search has looked at the file already and hands its times on.
void FillNode(BlockHandle node, const rt::FindRecord& found, bool accessDatesOnly) {
  BlockHandle name = NewNameBlock(found.name);
  PackedDateTime stamp = StampFromTimes(found.times, accessDatesOnly);
  if (stamp == 0) stamp = (static_cast<PackedDateTime>(found.date) << 16) | found.time;
  FileEntry* entry = static_cast<FileEntry*>(LockBlock(node));
  entry->name = name;
  entry->next = node;
  entry->stamp = stamp;
  UnlockBlock(node);
}
}  // namespace

void ScanSourceFolder(const HeldFolder& folder) {
  FileCount = 0;
  ListedBytes = 0;
  FileList = nullptr;
  Report.sourceError = kNoError;
  ForgetListedFiles();
  char fileSystem[64];
  const bool accessDatesOnly = ReadFileSystemName(folder, fileSystem, sizeof fileSystem) &&
                               KeepsAccessDatesOnly(fileSystem);
  rt::FindRecord found{};
  // Files that cannot be listed (a name the code page cannot write, an entry
  // that cannot be looked at) come too, to be told.
  int more = rt::FindFirstEntry(folder, &found, rt::kFaultyEntries);
  BlockHandle last = nullptr;
  for (; more == 0; more = rt::FindNextEntry(&found)) {
    if (found.entryError != kNoError) {
      RecordFailure(found.name, found.entryError, true);
      continue;
    }
    FileCount++;
    ListedBytes += found.size;
    BlockHandle node = AllocBlock(sizeof(FileEntry));
    if (node == nullptr) ReportFatalError(last == nullptr ? kFirstNodeAllocFailed : kNodeAllocFailed);
    if (last == nullptr) {
      FileList = node;
    } else {
      FileEntry* previous = static_cast<FileEntry*>(LockBlock(last));
      previous->next = node;
      UnlockBlock(last);
    }
    FillNode(node, found, accessDatesOnly);
    last = node;
  }
  Report.sourceError = found.error;
  SortByStamp();
}
