// Windows' own side of the safety rules: the probe's path length, the sweep
// of the copies that ended runs left behind, and the held target.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "copy_run.h"
#include "platform/os.h"
#include "platform_doubles.h"
#include "run/run.h"
#include "test_files.h"

namespace {

// A target so deep that the probe's path passes MAX_PATH cannot be told
// apart from the source: that must never count as another folder.
TEST(SameFolder, AProbeTooLongForItsPathCannotTell) {
  std::string source = testfs::NewFolder(), top = testfs::NewFolder(), target = top;
  // 235 to 240 characters: a folder the system makes, but no probe's path fits in it.
  while (target.size() < 235) {
    target += std::string(std::min<size_t>(40, 239 - target.size()), 'd') + "\\";
    testfs::MakeFolder(target);
  }
  ASSERT_TRUE(testfs::Exists(target)) << target.size();
  HeldFolder first = {kNotHeld, {}, ""}, second = {kNotHeld, {}, ""};
  ASSERT_EQ(HoldFolder(source.c_str(), &first), kNoError);
  ASSERT_EQ(HoldFolder(target.c_str(), &second), kNoError);
  FileError probe;
  EXPECT_EQ(CompareFolders(first, second, &probe), kCannotTell);
  EXPECT_EQ(probe, kNameTooLong);
  EXPECT_EQ(CompareFolders(first, first, &probe), kSameFolder);
  LetGoFolder(&first);
  LetGoFolder(&second);
  testfs::RemoveTree(source);
  testfs::RemoveTree(top);
}

TEST(Leftovers, OnlyThoseOfEndedRunsGo) {
  std::string folder = testfs::NewFolder();
  auto make = [&](const std::string& name, DWORD attributes) {
    testfs::WriteFile(folder + name, "half a copy");
    SetFileAttributesA((folder + name).c_str(), attributes);
  };
  make(".tavro-copy-aB3dE5fG7hJ9", FILE_ATTRIBUTE_HIDDEN);
  make(".tavro-copy-r3adr3adr3ad", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  make(".tavro-probe-000000000000", FILE_ATTRIBUTE_HIDDEN);
  make(".tavro-copy-notes.txt", FILE_ATTRIBUTE_NORMAL);  // not the program's own
  make(".tavro-copy-0pen0pen0pen", FILE_ATTRIBUTE_HIDDEN);
  // A run still going holds its copy open, sharing no deletion.
  HANDLE held = CreateFileA((folder + ".tavro-copy-0pen0pen0pen").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HeldFolder holder = {kNotHeld, {}, ""};
  ASSERT_EQ(HoldFolder(folder.c_str(), &holder), kNoError);
  RemoveLeftoverCopies(holder);  // all of them made just now
  EXPECT_EQ(testfs::Names(folder).size(), 5u);
  MoveClock(2 * kLeftoverSeconds);
  RemoveLeftoverCopies(holder);
  LetGoFolder(&holder);
  MoveClock(0);
  CloseHandle(held);
  EXPECT_EQ(testfs::Names(folder), (std::vector<std::string>{".tavro-copy-0pen0pen0pen", ".tavro-copy-notes.txt"}));
  testfs::RemoveTree(folder);
}

// Under Wine a drive letter is a link among the prefix's dosdevices: pointed
// elsewhere by a program of the Unix side, it names another folder at once.
std::string UnixPath(const std::string& path) {
  typedef char*(CDECL * ToUnix)(const WCHAR*);
  auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
  wchar_t wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
  char* unix = toUnix != nullptr ? toUnix(wide) : nullptr;
  std::string result = unix != nullptr ? unix : "";
  if (unix != nullptr) HeapFree(GetProcessHeap(), 0, unix);
  return result;
}

// The file index of a folder, 0 where it cannot be opened.
uint64_t Identity(const std::string& folder) {
  const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES, sharing, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  bool read = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return read ? (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
}

// Points the drive at the folder, or (folder empty) removes it.
void PointDriveAt(const char* drive, const std::string& folder) {
  std::string command =
      (folder.empty() ? std::string("Z:\\bin\\rm -f") : "Z:\\bin\\ln -sfn \"" + UnixPath(folder) + "\"") + " \"" +
      getenv("WINEPREFIX") + "/dosdevices/" + drive + "\"";
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION process;
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process));
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  // A program of the Unix side may not yet have done its work when Wine
  // reports it ended: the drive is looked at until it leads there.
  std::string root = std::string(1, static_cast<char>(toupper(drive[0]))) + ":\\";
  for (int wait = 0; wait < 500 && Identity(root) != (folder.empty() ? 0 : Identity(folder)); wait++) Sleep(10);
}

// The copies go into the folder that was chosen, or nowhere: while it is
// held no one can rename or remove it, and a drive letter pointed at another
// folder in the middle of the copy ends it, with nothing written there.
TEST_F(CopyRun, ATargetDriveLetterPointedElsewhereEndsTheCopy) {
  if (getenv("WINEPREFIX") == nullptr || UnixPath(target_).empty())
    GTEST_SKIP() << "drive letters are Wine's links here";
  std::string other = testfs::NewFolder();
  ListFiles({{"a", Packed(2001, 1, 1, 0, 0, 0)}, {"b", Packed(2001, 1, 2, 0, 0, 0)},
             {"c", Packed(2001, 1, 3, 0, 0, 0)}, {"d", Packed(2001, 1, 4, 0, 0, 0)}});
  PointDriveAt("q:", target_);
  snprintf(TargetFolder, kFolderSize, "Q:\\");
  script::AtPosition(2, [&] {
    EXPECT_FALSE(MoveFileExA(target_.substr(0, target_.size() - 1).c_str(), (target_ + "away").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    PointDriveAt("q:", other);
  });
  RunDialog();
  PointDriveAt("q:", "");
  EXPECT_EQ(testfs::Names(target_), (std::vector<std::string>{"00000_2001_01_01_00_00_a", "00001_2001_01_02_00_00_b"}));
  EXPECT_TRUE(testfs::Names(other).empty());
  EXPECT_EQ(Report.gone, kTargetGone);
  EXPECT_EQ(Report.leftUncopied, 2u);
  testfs::RemoveTree(other);
}

// A target file held open by another program without sharing (a photo open
// in a viewer) stays, and the run says so rather than passing for done.
TEST(Clearing, AFileHeldOpenByAnotherProgramIsTold) {
  script::Reset();
  std::string source = testfs::NewFolder(), target = testfs::NewFolder();
  testfs::WriteFile(source + "a.jpg", "a");
  testfs::WriteFile(target + "old.jpg", "old");
  testfs::WriteFile(target + "viewer_open.jpg", "shown");
  HANDLE viewer =
      CreateFileA((target + "viewer_open.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
  script::AnswerFolders({{true, source}, {true, target}});
  script::AnswerMessages({kAnswerYes, kAnswerOk});
  EXPECT_EQ(RunProgram(nullptr), 6);
  CloseHandle(viewer);
  std::vector<std::string> names = testfs::Names(target);
  EXPECT_EQ(std::count(names.begin(), names.end(), "old.jpg"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "viewer_open.jpg"), 1);
  std::vector<std::string> told = script::EventsStartingWith("message|Fehler|");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("message|Fehler|1 file could not be deleted from the target folder:\nviewer_open.jpg: ", 0),
            0u) << told[0];
  testfs::RemoveTree(source);
  testfs::RemoveTree(target);
}

}  // namespace
