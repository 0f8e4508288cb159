// Windows' own side of the safety rules: the probe's path length, the sweep
// of the copies that ended runs left behind, the held folders, the copies
// checked against their sources, and a second run into the same target.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "copy_run.h"
#include "platform/os.h"
#include "platform/win32_paths.h"
#include "platform_doubles.h"
#include "run/run.h"
#include "scripted_ui.h"
#include "state/run_report.h"
#include "test_files.h"

namespace {

using Strings = std::vector<std::string>;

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

// The check compares each copy on the disk with its source, not with what
// the system wrote: a source whose drive letter is pointed at another folder,
// whose files show the same lengths and times but hold other bytes, gives
// copies of those, which the check removes and tells.
TEST_F(CopyRun, ACopyOfOtherBytesThanItsSourcesIsRemovedByTheCheck) {
  if (getenv("WINEPREFIX") == nullptr || UnixPath(source_).empty())
    GTEST_SKIP() << "drive letters are Wine's links here";
  std::string other = testfs::NewFolder();
  ListFiles({{"a", Packed(2001, 1, 1, 0, 0, 0)}, {"b", Packed(2001, 1, 2, 0, 0, 0)},
             {"c", Packed(2001, 1, 3, 0, 0, 0)}});
  const int64_t written = testfs::UnixTime(2001, 1, 1, 0, 0, 0);
  for (const char* name : {"a", "b", "c"}) {
    testfs::WriteFile(other + name, std::string("CONTENT OF ") + name);
    testfs::SetTimes(other + name, written, written);
    testfs::SetTimes(source_ + name, written, written);
  }
  PointDriveAt("r:", source_);
  snprintf(SourceFolder, kFolderSize, "R:\\");
  script::AtPosition(1, [&] { PointDriveAt("r:", other); });
  RunDialog();
  PointDriveAt("r:", "");
  EXPECT_EQ(testfs::Names(target_), Strings{"00000_2001_01_01_00_00_a"});
  ASSERT_EQ(Report.copyFailures.size(), 2u);
  EXPECT_EQ(Report.copyFailures[1].name, "c");
  EXPECT_EQ(Report.copyFailures[1].reason, "the copy on the disk differs from the source");
  EXPECT_EQ(RunEndLine(), "Done: 1 of 3 files copied and verified on the disk.");
  testfs::RemoveTree(other);
}

// A copy of a read-only source is read-only too: one that reads back
// different is removed all the same, and told.
TEST_F(CopyRun, AReadOnlyCopyThatDiffersIsRemovedByTheCheck) {
  ListFiles({{"a", Packed(2001, 1, 1, 0, 0, 0)}, {"b", Packed(2001, 1, 2, 0, 0, 0)}});
  testfs::MakeReadOnly(source_ + "a");
  const std::string copy = target_ + "00000_2001_01_01_00_00_a";
  script::AtCaption("Verify File No: 1 of 2", [&] {
    ASSERT_NE(GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    testfs::WriteFile(copy, "content of A");
    testfs::MakeReadOnly(copy);
  });
  RunDialog();
  EXPECT_EQ(testfs::Names(target_), Strings{"00001_2001_01_02_00_00_b"});
  ASSERT_EQ(Report.copyFailures.size(), 1u);
  EXPECT_EQ(Report.copyFailures[0].reason, "the copy on the disk differs from the source");
}

// A source that changes while it is copied (a camera still saving it,
// another program writing) has no copy that is either version of it: its
// length, its last write time or the time of any change tells, it is
// copied again, and after three tries told; no copy of it stands under its
// name, and no temporary is left.
TEST_F(CopyRun, ASourceThatChangesWhileItIsCopiedIsToldAndLeavesNoCopy) {
  enum Change { kGrows, kWriteTimeSet, kTouched };
  for (Change change : {kGrows, kWriteTimeSet, kTouched}) {
    SCOPED_TRACE(change);
    script::Reset();
    Report = RunReport{};
    testfs::WriteFile(source_ + "busy.mov", std::string(64 << 20, 'x'));
    testfs::WriteFile(source_ + "calm.jpg", "calm");
    BuildList({{"busy.mov", Packed(2001, 1, 1, 0, 0, 0)}, {"calm.jpg", Packed(2001, 1, 2, 0, 0, 0)}});
    const std::string busy = source_ + "busy.mov";
    std::atomic<bool> done{false};
    std::thread writer([&] {
      for (unsigned long long turn = 0; !done; turn++) {
        HANDLE file = CreateFileA(busy.c_str(), FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) {
          Sleep(1);  // the system's copy shares no writing
          continue;
        }
        DWORD wrote;
        FILETIME time = {static_cast<DWORD>(change == kWriteTimeSet ? turn % 2 : 0), 0x01c00000};
        if (change == kGrows) WriteFile(file, "y", 1, &wrote, nullptr);
        else SetFileTime(file, nullptr, nullptr, &time);
        CloseHandle(file);
      }
    });
    RunDialog();
    done = true;
    writer.join();
    EXPECT_EQ(testfs::Names(target_), Strings{"00001_2001_01_02_00_00_calm.jpg"});
    ASSERT_EQ(Report.copyFailures.size(), 1u);
    EXPECT_EQ(Report.copyFailures[0].name, "busy.mov");
    EXPECT_EQ(Report.copyFailures[0].reason, "changed while it was copied");
    testfs::RemoveTree(target_);
    testfs::MakeFolder(target_.substr(0, target_.size() - 1));
  }
}

// A copy that fails as its target goes away (here its drive letter pointed
// elsewhere between the run's look at it and the copy) is one whose folder
// check fails after it, never a source gone, so that the run tells "The
// target folder is gone"; the system's copy left nothing where the letter
// leads now.
TEST(TargetGone, ACopyIntoATargetGoneFailsAsItsFolderDoes) {
  std::string source = testfs::NewFolder(), target = testfs::NewFolder(), other = testfs::NewFolder();
  if (getenv("WINEPREFIX") == nullptr || UnixPath(target).empty()) GTEST_SKIP() << "drive letters are Wine's links here";
  testfs::WriteFile(source + "a.jpg", "a");
  PointDriveAt("q:", target);
  HeldFolder from = {kNotHeld, {}, ""}, to = {kNotHeld, {}, ""};
  ASSERT_EQ(HoldFolder(source.c_str(), &from), kNoError);
  ASSERT_EQ(HoldFolder("Q:\\", &to), kNoError);
  BeginCopies(to, CopyCalls{[](const FileIdentity&, const char*) { return kNoError; }, [](const CopyMade&) {},
                            [](uint64_t) {}});
  PointDriveAt("q:", other);
  const FileError error = CopyWholeFile(from, "a.jpg", "00000_2001_01_01_00_00_a.jpg", 0);
  EXPECT_NE(error, kNoError);
  EXPECT_NE(error, kFolderGone);
  EXPECT_NE(CheckHeldFolder(to), kNoError);
  EXPECT_EQ(CheckHeldFolder(from), kNoError);
  PointDriveAt("q:", "");
  LetGoFolder(&from);
  LetGoFolder(&to);
  EXPECT_TRUE(testfs::Names(other).empty());
  EXPECT_TRUE(testfs::Names(target).empty());
  for (const std::string& folder : {source, target, other}) testfs::RemoveTree(folder);
}

// After No at the clear prompt a second run finishes what the first could
// not: the copies a stopped run left stand whole and are kept, read back
// from the disk; one that shows its source's length and time but holds other
// bytes, and an empty one under a final name, are made anew.
TEST_F(CopyRun, ASecondRunKeepsTheWholeCopiesAndMakesTheOthersAnew) {
  ListFiles({{"a", Packed(2001, 1, 1, 0, 0, 0)}, {"b", Packed(2001, 1, 2, 0, 0, 0)},
             {"c", Packed(2001, 1, 3, 0, 0, 0)}, {"d", Packed(2001, 1, 4, 0, 0, 0)},
             {"e", Packed(2001, 1, 5, 0, 0, 0)}});
  script::SetProgressMode(script::kStopAtPosition, 2);  // the third file in hand is finished
  RunDialog();
  const Strings first = testfs::Names(target_);
  ASSERT_EQ(first.size(), 3u);
  const std::string c = target_ + first[2], d = target_ + "00003_2001_01_04_00_00_d";
  const int64_t written = testfs::WriteTime(c);
  testfs::WriteFile(c, "CONTENT OF c");
  testfs::SetTimes(c, written, written);
  testfs::WriteFile(d, "");

  script::Reset();
  Report = RunReport{};
  RunDialog();
  EXPECT_EQ(RunEndLine(), "Done: 5 of 5 files copied and verified on the disk (2 were already there).");
  EXPECT_EQ(RunFailures(), "");
  const Strings copies = testfs::Names(target_);
  ASSERT_EQ(copies.size(), 5u);
  for (const std::string& copy : copies)
    EXPECT_EQ(testfs::ReadFile(target_ + copy), "content of " + copy.substr(23)) << copy;
}

// Another run of this program, in a process of its own: holds the folder
// named in TAVRO_HOLD_FOLDER for its run, says so, and waits to be ended.
TEST(RunLock, DISABLED_HoldsAFolderAsAnotherRunDoes) {
  char folder[kFolderSize];
  ASSERT_NE(GetEnvironmentVariableA("TAVRO_HOLD_FOLDER", folder, sizeof folder), 0u);
  HeldFolder held = {kNotHeld, {}, ""};
  ASSERT_EQ(HoldFolder(folder, &held), kNoError);
  ASSERT_EQ(LockFolderForRun(held), kNoError);
  SetEvent(OpenEventA(EVENT_MODIFY_STATE, FALSE, "TavroTestHolding"));
  Sleep(INFINITE);
}

// A second run into a target that a run of another process copies into is
// told so before anything there is touched; the hold goes with the process
// that had it, however it ends (here killed).
TEST(RunLock, ASecondRunIntoATargetInUseTouchesNothing) {
  std::string source = testfs::NewFolder(), target = testfs::NewFolder();
  testfs::WriteFile(source + "a.jpg", "a");
  testfs::WriteFile(target + "old.jpg", "old");
  HANDLE holding = CreateEventA(nullptr, TRUE, FALSE, "TavroTestHolding");
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string command = std::string("\"") + program +
                        "\" --gtest_filter=RunLock.DISABLED_HoldsAFolderAsAnotherRunDoes --gtest_also_run_disabled_tests";
  SetEnvironmentVariableA("TAVRO_HOLD_FOLDER", target.c_str());
  STARTUPINFOA start = {};
  start.cb = sizeof start;
  PROCESS_INFORMATION other;
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &other));
  HANDLE either[] = {holding, other.hProcess};
  ASSERT_EQ(WaitForMultipleObjects(2, either, FALSE, 120000), WAIT_OBJECT_0) << "the other run never held the folder";

  script::Reset();
  script::AnswerFolders({{true, source}, {true, target}});
  script::AnswerMessages({kAnswerOk});
  EXPECT_EQ(RunProgram(nullptr), 6);
  EXPECT_EQ(script::EventsStartingWith("message|"),
            Strings{"message|Fehler|Another run is copying into this folder.|1|error|1"});
  EXPECT_EQ(testfs::Names(target), Strings{"old.jpg"});

  TerminateProcess(other.hProcess, 1);
  WaitForSingleObject(other.hProcess, INFINITE);
  CloseHandle(other.hProcess);
  CloseHandle(other.hThread);
  CloseHandle(holding);
  script::Reset();
  script::AnswerFolders({{true, source}, {true, target}});
  script::AnswerMessages({kAnswerYes});
  EXPECT_EQ(RunProgram(nullptr), 0);
  EXPECT_EQ(testfs::Names(target).size(), 1u);
  EXPECT_EQ(testfs::ReadFile(target + testfs::Names(target)[0]), "a");
  testfs::RemoveTree(source);
  testfs::RemoveTree(target);
}

// The system's reasons are told in the program's lines as its own are: one
// full stop where a line ends, the name of a device told as such.
TEST(Reasons, EndAsTheProgramsLinesEnd) {
  Report = RunReport{};
  Report.clearing = kClearSkippedNotWritable;
  Report.clearError = ERROR_ACCESS_DENIED;
  RecordFailure("con", kDeviceName);
  RecordFailure("held.jpg", ERROR_SHARING_VIOLATION);
  const std::string text = RunFailures();
  EXPECT_EQ(text.substr(0, text.find('\n')), "The target folder was not emptied: it cannot be written to: Access denied.");
  EXPECT_NE(text.find("\ncon: a name Windows reserves for a device\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.rfind('\n') + 1, 10), "held.jpg: ");
  EXPECT_NE(text.back(), '.') << text;
  Report = RunReport{};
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
