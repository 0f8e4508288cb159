// Names that the 8-bit code page cannot hold must never stand for another
// file, names whose bytes look like separators are read by letter, and names
// that paths would change are opened as they were listed.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "copy_run.h"
#include "platform/temporary_names.h"
#include "filelist/filelist.h"
#include "list_helpers.h"
#include "platform/win32_names.h"
#include "run/run.h"
#include "scripted_ui.h"
#include "state/run_report.h"
#include "state/shared_state.h"
#include "test_files.h"

namespace {

void MakeWideFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
}

// Passed over, but never in silence: each is told with the form it can be
// shown in, and counted among the files.
TEST(CodePageNames, ANameTheCodePageCannotHoldIsPassedOverAndTold) {
  if (GetACP() == CP_UTF8) GTEST_SKIP() << "every name fits a UTF-8 code page";
  std::string folder = testfs::NewFolder();
  wchar_t wideFolder[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wideFolder, MAX_PATH);
  // U+0101 (a with macron) is in no Western code page; its best fit is 'a',
  // and U+0394 (Greek Delta) comes out as '?' or a look-alike.
  MakeWideFile(std::wstring(wideFolder) + L"cafa.txt");
  MakeWideFile(std::wstring(wideFolder) + L"caf\u0101.txt");
  MakeWideFile(std::wstring(wideFolder) + L"\u0394elta.txt");

  snprintf(SourceFolder, kFolderSize, "%s", folder.c_str());
  Report = RunReport{};
  ScanFolder(SourceFolder);
  std::vector<ListItem> items = ReadList();
  ASSERT_EQ(FileCount, 1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "cafa.txt");
  ASSERT_EQ(Report.copyFailures.size(), 2u);
  EXPECT_EQ(Report.unlisted, 2u);
  std::vector<std::string> told{Report.copyFailures[0].name, Report.copyFailures[1].name};
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{"?elta.txt", "caf?.txt"}));
  EXPECT_EQ(Report.copyFailures[0].reason, "its name cannot be written in this system's code page");
  ReleaseFileList();
  testfs::RemoveTree(folder);
}

// A name's 8-bit form in a code page, or nullptr where the page cannot hold
// the name or its form passes the record's 256 bytes.
struct NameCase {
  unsigned codePage;
  std::wstring wide;
  const char* narrow;
};

TEST(CodePageNames, ANameConvertsExactlyOrNotAtAllInEveryCodePage) {
  const std::wstring longest(255, L'a');
  const std::string longest8(255, 'a');
  const std::wstring accented = std::wstring(200, L'\u00e9') + L".txt";
  const std::string accented1252 = std::string(200, '\xe9') + ".txt";
  // 127 times U+65E5 and a letter: 255 bytes in code page 932, 382 in UTF-8.
  std::wstring kanji = L"a";
  std::string kanji932 = "a";
  for (int i = 0; i < 127; ++i) kanji += L'\u65e5', kanji932 += "\x93\xfa";
  const NameCase cases[] = {
      {1252, L"caf\u00e9.txt", "caf\xe9.txt"},
      {1252, L"caf\u0101.txt", nullptr},  // its best fit would be "cafa.txt"
      {1252, L"\u65e5\u672c.txt", nullptr},
      {65001, L"caf\u0101.txt", "caf\xc4\x81.txt"},
      {65001, L"\ud55c\uad6d.txt", "\xed\x95\x9c\xea\xb5\xad.txt"},
      {65001, L"a\xd800.txt", nullptr},  // an unpaired surrogate has no UTF-8 form
      // Wine takes any flags for UTF-8, where Windows refuses all but one, as
      // it does for UTF-7: there Wine refuses them too.
      {65000, L"caf\u00e9", "caf+AOk-"},
      {932, L"\u65e5\u672c.txt", "\x93\xfa\x96\x7b.txt"},
      {932, L"\u8868.txt", "\x95\x5c.txt"},  // a trail byte that is a backslash
      {932, L"\ud55c\uad6d.txt", nullptr},
      {936, L"\u7b80\u4f53.txt", "\xbc\xf2\xcc\xe5.txt"},
      {936, L"\ud55c\uad6d.txt", nullptr},
      {949, L"\ud55c\uad6d.txt", "\xc7\xd1\xb1\xb9.txt"},
      {949, L"\u7b80\u4f53.txt", nullptr},
      {950, L"\u65e5\u672c.txt", "\xa4\xe9\xa5\xbb.txt"},
      {950, L"\u7b80\u4f53.txt", nullptr},
      // The record holds 255 bytes and the terminator; some names pass that
      // only in UTF-8.
      {1252, longest, longest8.c_str()},
      {65001, longest, longest8.c_str()},
      {1252, accented, accented1252.c_str()},
      {65001, accented, nullptr},
      {932, kanji, kanji932.c_str()},
      {65001, kanji, nullptr},
      {932, kanji.substr(1) + L"\u65e5", nullptr},  // 256 bytes and the terminator
  };
  for (const NameCase& test : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << test.codePage << ", " << test.wide.size() << " characters");
    char record[256 + 8];
    memset(record, 0x7f, sizeof record);
    bool held = ExactNarrowName(test.codePage, test.wide.c_str(), record, 256);
    EXPECT_EQ(held, test.narrow != nullptr);
    if (held && test.narrow != nullptr) {
      EXPECT_STREQ(record, test.narrow);
    }
    EXPECT_EQ(std::string(record + 256, 8), std::string(8, '\x7f')) << "written past the record";
  }
}

using Strings = std::vector<std::string>;

// The form of a path that names exactly the entry, as the tests make and
// read the files that other systems leave.
std::string Exact(const std::string& path) { return "\\\\?\\" + path; }

// Writes a file by that form of its path, also beyond MAX_PATH.
void WriteExact(const std::string& path, const std::string& content) {
  wchar_t wide[MAX_PATH * 2];
  MultiByteToWideChar(CP_ACP, 0, Exact(path).c_str(), -1, wide, MAX_PATH * 2);
  HANDLE file = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr)) << path;
  CloseHandle(file);
}

// A card written by another system can hold names that Windows paths change:
// a trailing dot or space dropped ("dot." taken for "dot"), a device's name
// taken for the device ("con", "aux.txt"). Each is copied from exactly the
// file its folder listed into a copy of exactly its own name, and the
// clearing deletes exactly the files it looked at.
TEST(PathNames, NamesThatPathsWouldChangeAreCopiedAndClearedAsListed) {
  script::Reset();
  const std::string source = testfs::NewFolder(), target = testfs::NewFolder();
  const Strings names = {"dot.", "dot", "space ", "space", "con", "aux.txt", "com1.jpg", "nul"};
  for (const std::string& name : names) WriteExact(source + name, "content of " + name);
  for (const char* old : {"old.", "old", "prn"}) WriteExact(target + old, "old");
  script::AnswerFolders({{true, source}, {true, target}});
  script::AnswerMessages({kAnswerYes});
  EXPECT_EQ(RunProgram(nullptr), 0);
  const Strings copies = testfs::Names(target);
  ASSERT_EQ(copies.size(), names.size()) << testing::PrintToString(copies);
  for (const std::string& copy : copies)
    EXPECT_EQ(testfs::ReadFile(Exact(target + copy)), "content of " + copy.substr(23)) << copy;
  EXPECT_EQ(script::EventsStartingWith("end|"), Strings{"end|Done: 8 of 8 files copied and verified on the disk."});
  testfs::RemoveTree(source);
  testfs::RemoveTree(target);
}

// Where the form of the path that names a file exactly passes MAX_PATH, a
// name that paths keep goes by its plain path and one they change by its
// short name; a device's name without one is told, never taken for the device.
TEST_F(CopyRun, ADeepNameGoesByItsShortNameOrIsTold) {
  const std::string deep = source_ + std::string(247 - source_.size(), 'd') + "\\";
  testfs::MakeFolder(Exact(deep));
  for (const char* name : {"photos12.", "photos12", "com1.jpg"}) WriteExact(deep + name, name);
  snprintf(SourceFolder, kFolderSize, "%s", deep.c_str());
  ScanFolder(deep);
  RunDialog();
  const Strings copies = testfs::Names(target_);
  ASSERT_EQ(copies.size(), 2u) << testing::PrintToString(copies);
  for (const std::string& copy : copies) EXPECT_EQ(testfs::ReadFile(Exact(target_ + copy)), copy.substr(23));
  ASSERT_EQ(Report.copyFailures.size(), 1u);
  EXPECT_EQ(Report.copyFailures[0].name, "com1.jpg");
  EXPECT_EQ(Report.copyFailures[0].reason, "a name Windows reserves for a device");
}

// In a double-byte code page (932 and its kin) the second byte of a letter
// can be a backslash: the copy's temporary name is the program's own all the
// same, so that a later run can take it away. Run under 932 by its own test.
class DoubleByteNames : public CopyRun {};

TEST_F(DoubleByteNames, ATemporaryCopyIsTheProgramsOwnWhateverTheBytesOfItsName) {
  char name[64];
  if (!ExactNarrowName(GetACP(), L"\u8868_big.bin", name, sizeof name) || strchr(name, '\\') == nullptr)
    GTEST_SKIP() << "no letter of code page " << GetACP() << " has a backslash for its second byte";
  testfs::WriteFile(source_ + name, std::string(64 << 20, 'x'));
  BuildList({{name, Packed(2004, 1, 1, 2, 0, 0)}});
  const std::string copy = std::string("00000_2004_01_01_02_00_") + name;
  std::atomic<bool> done{false};
  std::set<std::string> seen;
  std::thread watcher([&] {
    while (!done)
      for (const std::string& entry : testfs::Names(target_)) seen.insert(entry);
  });
  RunDialog();
  done = true;
  watcher.join();
  EXPECT_EQ(testfs::Names(target_), std::vector<std::string>{copy});
  seen.erase(copy);
  EXPECT_FALSE(seen.empty()) << "the copy was never seen under a temporary name";
  for (const std::string& entry : seen) EXPECT_TRUE(IsTemporaryName(entry.c_str())) << entry;
}

}  // namespace
