// The operating-system services the program relies on, over real files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform_doubles.h"
#include "platform/text.h"
#include "run/run.h"
#include "test_files.h"

namespace {

// FormatText succeeds only when the whole text and its terminating zero fit. Here 7 padded to five
// digits is 00007, 5 to two digits is 05, and the 22 characters fit easily in 40 bytes.
TEST(FormatText, ComposesExactlyOrNotAtAll) {
  char buffer[40];
  ASSERT_TRUE(FormatText(buffer, sizeof buffer, "%05u_%04u_%02u|%i|%s", 7u, 2001u, 5u, -3, "a.txt"));
  EXPECT_STREQ(buffer, "00007_2001_05|-3|a.txt");
  ASSERT_TRUE(FormatText(buffer, sizeof buffer, "%05u", 1234567u));
  EXPECT_STREQ(buffer, "1234567");  // a minimum width, not a limit

  char small[8];
  memset(small, 'x', sizeof small);
  EXPECT_TRUE(FormatText(small, sizeof small, "%s", "1234567"));  // exactly fits with its zero
  // Eight characters need nine bytes with the zero, one more than the buffer has, so the call
  // fails and leaves an empty text behind.
  EXPECT_FALSE(FormatText(small, sizeof small, "%s", "12345678"));
  EXPECT_STREQ(small, "");  // never a cut-short text
}

// The tests' own blocks fail exactly where they are told to.
TEST(MemoryBlocks, FaultsStrikeExactlyTheChosenCall) {
  // As the checks below show, this makes the third AllocBlock call return null and the second
  // FreeBlock call fail; every other call succeeds.
  SetBlockFaults(3, 2);
  BlockHandle first = AllocBlock(8), second = AllocBlock(8), third = AllocBlock(8), fourth = AllocBlock(8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  EXPECT_TRUE(FreeBlock(first));
  EXPECT_FALSE(FreeBlock(second));  // the second free fails
  // Freeing the same block again succeeds, so a failed free leaves the block still to be freed.
  EXPECT_TRUE(FreeBlock(second));   // and only that one
  EXPECT_TRUE(FreeBlock(fourth));
  // Resetting to no faults keeps the failures from reaching later tests.
  SetBlockFaults(0, 0);
}

class DirectorySearch : public ::testing::Test {
 protected:
  // An ASSERT in SetUp stops the test when the folder cannot be held. TearDown lets the folder go
  // before its tree is removed.
  void SetUp() override {
    folder_ = testfs::NewFolder();
    ASSERT_EQ(HoldFolder(folder_.c_str(), &held_), kNoError);
  }
  void TearDown() override {
    LetGoFolder(&held_);
    testfs::RemoveTree(folder_);
  }

  // Returns the entries the search yields for the mask. A nonzero first result, whether no match
  // or an error, gives an empty list. Sorting makes the result independent of the order the
  // directory returns.
  std::vector<std::string> Found(unsigned mask) {
    std::vector<std::string> names;
    rt::FindRecord record;
    if (rt::FindFirstEntry(held_, &record, mask) != 0) return names;
    do names.push_back(record.name);
    while (rt::FindNextEntry(&record) == 0);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder_;
  // Stays not held until SetUp fills it.
  HeldFolder held_ = {kNotHeld, {}, ""};
};

TEST_F(DirectorySearch, MaskZeroFindsOrdinaryFilesOnly) {
  testfs::WriteFile(folder_ + "a.txt", "a");
  testfs::WriteFile(folder_ + "b", "b");
  testfs::WriteFile(folder_ + "locked.txt", "r");
  testfs::MakeReadOnly(folder_ + "locked.txt");
  testfs::MakeFolder(folder_ + "sub");
  testfs::MakeHiddenFile(folder_, "secret");
  testfs::MakeSystemEntry(folder_, "system");
  // Mask 0 passes read-only files but leaves out folders, hidden entries and system entries.
  EXPECT_EQ(Found(0), (std::vector<std::string>{"a.txt", "b", "locked.txt"}));
}

TEST_F(DirectorySearch, ReportsTheModificationTimeAsFatWordsAndEndsCleanly) {
  testfs::WriteFile(folder_ + "x", "x");
  testfs::SetTimes(folder_ + "x", testfs::UnixTime(2020, 1, 1, 0, 0, 0),
                   testfs::UnixTime(2001, 5, 7, 12, 5, 31));
  rt::FindRecord record;
  ASSERT_EQ(rt::FindFirstEntry(held_, &record, 0), 0);
  // The tests run two hours east of UTC: 12:05:31 UTC is 14:05:30 local.
  EXPECT_EQ(record.date, ((2001 - 1980) << 9) | (5 << 5) | 7);
  // FAT keeps seconds in two-second steps, so 30 seconds is stored as 15.
  EXPECT_EQ(record.time, (14 << 11) | (5 << 5) | 15);
  EXPECT_NE(rt::FindNextEntry(&record), 0);
  // Further calls after the end keep reporting the end.
  EXPECT_NE(rt::FindNextEntry(&record), 0);  // stays ended
  rt::EndEntrySearch(&record);
}

// FAT's seven-bit year runs from 1980 to 2107, so 1969 and 2108 cannot be stored. The cases cover
// the leap day of 2000, 2100, which has no leap day, and 2106-02-07 06:28:16 UTC, which is 2^32
// seconds after 1970.
TEST_F(DirectorySearch, FatWordsFollowTheCalendarToTheEndsOfTheirRange) {
  struct Case {
    int year;
    unsigned month, day, hour, minute, second;
    bool fits;
  } cases[] = {
      {1980, 1, 1, 0, 0, 0, true},     {1969, 12, 31, 23, 59, 59, false}, {2000, 2, 29, 12, 34, 56, true},
      {2000, 3, 1, 0, 0, 1, true},     {2004, 12, 31, 23, 59, 59, true},  {2100, 2, 28, 23, 59, 59, true},
      {2100, 3, 1, 0, 0, 0, true},     {2105, 7, 15, 6, 30, 0, true},     {2106, 2, 7, 6, 28, 16, true},
      {2107, 12, 31, 23, 59, 58, true}, {2108, 1, 1, 0, 0, 0, false},
  };
  testfs::WriteFile(folder_ + "x", "x");
  for (const Case& c : cases) {
    testfs::SetTimes(folder_ + "x", testfs::UnixTime(2020, 1, 1, 0, 0, 0),
                     testfs::UnixTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
    rt::FindRecord record;
    uint16_t date = 0, time = 0;
    ASSERT_EQ(rt::FindFirstEntry(held_, &record, 0), 0);
    // Only the first entry's times are needed, so the search is ended at once.
    rt::EndEntrySearch(&record);
    ASSERT_EQ(ToFatDateTime(record.times.write, &date, &time), c.fits) << c.year << "-" << c.month << "-" << c.day;
    if (!c.fits) continue;
    EXPECT_EQ(date, ((c.year - 1980) << 9) | (c.month << 5) | c.day) << c.year << "-" << c.month << "-" << c.day;
    // Seconds are halved as stored, for example 56 becomes 28 and 59 becomes 29.
    EXPECT_EQ(time, (c.hour << 11) | (c.minute << 5) | (c.second / 2)) << c.hour << ":" << c.minute;
  }
}

// Only a folder that was opened and read to its end holds no files.
TEST_F(DirectorySearch, AnEmptyFolderMatchesNothingAMissingOneCannotBeHeld) {
  rt::FindRecord record;
  EXPECT_NE(rt::FindFirstEntry(held_, &record, 0), 0);
  // No match with no error is what tells an empty folder from one that could not be read.
  EXPECT_EQ(record.error, kNoError);
  HeldFolder missing = {kNotHeld, {}, ""};
  // HoldFolder reports a missing-kind error for a folder that does not exist and leaves the handle
  // not held.
  EXPECT_TRUE(IsMissingError(HoldFolder((folder_ + "missing" + testfs::kSeparator).c_str(), &missing)));
  EXPECT_EQ(missing.handle, kNotHeld);
}

// A deletion takes only the file that was looked at, and never a read-only one.
TEST(FileOperations, DeletingTakesOnlyTheFileLookedAtAndNoReadOnlyFile) {
  std::string path = testfs::NewFolder();
  HeldFolder folder = {kNotHeld, {}, ""};
  ASSERT_EQ(HoldFolder(path.c_str(), &folder), kNoError);
  FileIdentity plain, locked, swapped;
  testfs::WriteFile(path + "plain", "p");
  testfs::WriteFile(path + "locked", "l");
  testfs::WriteFile(path + "swapped", "s");
  testfs::MakeReadOnly(path + "locked");
  ASSERT_EQ(ReadEntryIdentity(folder, "plain", &plain), kNoError);
  ASSERT_EQ(ReadEntryIdentity(folder, "locked", &locked), kNoError);
  ASSERT_EQ(ReadEntryIdentity(folder, "swapped", &swapped), kNoError);
  testfs::WriteFile(path + "other", "o");
  // After the rename, the name swapped leads to a file whose identity differs from the one
  // recorded, so DeleteEntry refuses with kFileReplaced.
  ASSERT_TRUE(testfs::Rename(path + "other", path + "swapped"));  // another file under the name looked at
  EXPECT_EQ(DeleteEntry(folder, "plain", plain), kNoError);
  EXPECT_EQ(DeleteEntry(folder, "locked", locked), kReadOnlyKept);
  EXPECT_EQ(DeleteEntry(folder, "swapped", swapped), kFileReplaced);
  // A name with no file reports a missing error, whatever identity is passed.
  EXPECT_TRUE(IsMissingError(DeleteEntry(folder, "missing", plain)));
  EXPECT_EQ(testfs::Names(path), (std::vector<std::string>{"locked", "swapped"}));
  LetGoFolder(&folder);
  testfs::RemoveTree(path);
}

TEST(FileOperations, SameFolderComparesIdentityNotText) {
  std::string folder = testfs::NewFolder();
  testfs::MakeFolder(folder + "sub");
  std::string other = testfs::NewFolder();
  // Going into sub and back up by .. names the same folder through different text.
  std::string roundabout = folder + "sub" + testfs::kSeparator + ".." + testfs::kSeparator;
  auto compare = [](const std::string& a, const std::string& b) {
    HeldFolder first = {kNotHeld, {}, ""}, second = {kNotHeld, {}, ""};
    HoldFolder(a.c_str(), &first);
    HoldFolder(b.c_str(), &second);
    FileError probe;
    FolderRelation relation = CompareFolders(first, second, &probe);
    LetGoFolder(&first);
    LetGoFolder(&second);
    return relation;
  };
  EXPECT_EQ(compare(folder, roundabout), kSameFolder);
  EXPECT_EQ(compare(folder, other), kOtherFolder);
  // The missing folder cannot be held, so no relation can be established.
  EXPECT_EQ(compare(folder, folder + "missing"), kCannotTell);
  EXPECT_EQ(testfs::Names(other), std::vector<std::string>{}) << "the probe is gone";
  testfs::RemoveTree(folder);
  testfs::RemoveTree(other);
}

void SetFlag(void* argument) {
  *static_cast<int*>(argument) = 42;
  // The thread ends itself through rt::EndThread after setting the flag.
  rt::EndThread();
}

TEST(Threads, AStartedThreadCanBeWaitedFor) {
  int flag = 0;
  rt::ThreadHandle thread = rt::BeginThread(SetFlag, 0, &flag);
  ASSERT_NE(thread, nullptr);
  // Waiting for the thread before reading flag ensures its write of 42 has happened.
  rt::WaitForThread(thread);
  EXPECT_EQ(flag, 42);
}

}  // namespace
