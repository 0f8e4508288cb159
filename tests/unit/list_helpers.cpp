/*
 * Builds and reads the file list for tests and scans folders the way a run does. Each node's next
 * handle names the following node, and the last node names itself. BuildList writes that link and
 * ReadList walks until it meets it.
 */
#include "list_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform_doubles.h"
#include "state/run_report.h"
#include "state/shared_state.h"

namespace {
FileEntry* Lock(BlockHandle node) { return static_cast<FileEntry*>(LockBlock(node)); }
}  // namespace

void BuildList(const std::vector<ListItem>& items) {
  ReleaseFileList();
  BlockHandle last = nullptr;
  for (const ListItem& item : items) {
    BlockHandle node = AllocBlock(sizeof(FileEntry));
    BlockHandle name = AllocBlock(item.name.size() + 1);
    memcpy(LockBlock(name), item.name.c_str(), item.name.size() + 1);
    UnlockBlock(name);
    FileEntry* entry = Lock(node);
    *entry = FileEntry{name, node, item.stamp};
    UnlockBlock(node);
    if (last == nullptr) {
      FileList = node;
    } else {
      Lock(last)->next = node;
      UnlockBlock(last);
    }
    last = node;
  }
  FileCount = static_cast<int32_t>(items.size());
}

std::vector<ListItem> ReadList() {
  std::vector<ListItem> items;
  for (BlockHandle node = FileList; node != nullptr;) {
    FileEntry* entry = Lock(node);
    EXPECT_NE(entry, nullptr);
    if (entry == nullptr) break;
    items.push_back(ListItem{static_cast<const char*>(LockBlock(entry->name)), entry->stamp});
    BlockHandle name = entry->name, next = entry->next;
    UnlockBlock(name);
    UnlockBlock(node);
    EXPECT_EQ(BlockLockCount(node) + BlockLockCount(name), 0u) << "a lock was not given back: " << items.back().name;
    node = next == node ? nullptr : next;
    // Caps the walk, so a loop that never reaches a self-link fails the test instead of hanging.
    if (items.size() > 1000000) {
      ADD_FAILURE() << "the list does not end";
      break;
    }
  }
  return items;
}

void HoldRunFolders() {
  HoldFolder(SourceFolder, &HeldSource);
  HoldFolder(TargetFolder, &HeldTarget);
}

void ScanFolder(const std::string& folder) {
  ReleaseFileList();
  FileCount = 0;
  // Only a held folder is scanned; otherwise the list stays released, the count stays zero and the
  // reason stays in Report.sourceError.
  if ((Report.sourceError = HoldFolder(folder.c_str(), &HeldSource)) == kNoError) ScanSourceFolder(HeldSource);
}

PackedDateTime Packed(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                      unsigned second) {
  // Seconds are stored in two-second steps: 59 packs as 29 and reads back as 58.
  return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) | (second / 2);
}
