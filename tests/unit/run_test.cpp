// The run from start to end, driven through the scripted user interface over
// real folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "filelist/filelist.h"
#include "run/run.h"
#include "state/run_report.h"
#include "state/shared_state.h"
#include "scripted_ui.h"
#include "test_files.h"

namespace {

using script::FolderAnswer;
using Strings = std::vector<std::string>;

// Each test gets a fresh source holding two photos and an empty target, then drives RunProgram
// through scripted folder and message answers. It checks the recorded events, the globals the run
// leaves behind, and what is on disk. TearDown removes both folders.
class RunSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = getenv("TZ");
    // The expected copy names hold local times two hours ahead of UTC. For example, 21:59:59
    // becomes 23_59 and 12:05 becomes 14_05, so any other zone would give other names.
    if (zone == nullptr || strcmp(zone, "XST-2") != 0) GTEST_SKIP() << "the tests run with TZ=XST-2";
    // Reset comes first so that answers, settings and events from an earlier test cannot leak into
    // this one.
    script::Reset();
    source_ = testfs::NewFolder();
    target_ = testfs::NewFolder();
    // photo2 is the older one, so it comes first.
    testfs::WriteFile(source_ + "photo1.jpg", "1");
    // The second time is the one the copy names carry, with the seconds dropped: 2003-08-09
    // 21:59:59 UTC shows as 2003_08_09_23_59 in kCopy1.
    testfs::SetTimes(source_ + "photo1.jpg", testfs::UnixTime(2022, 1, 1, 0, 0, 0),
                     testfs::UnixTime(2003, 8, 9, 21, 59, 59));
    testfs::WriteFile(source_ + "photo2.jpg", "2");
    testfs::SetTimes(source_ + "photo2.jpg", testfs::UnixTime(2022, 1, 1, 0, 0, 0),
                     testfs::UnixTime(2001, 5, 7, 12, 5, 0));
  }

  // The names of the two copies, two hours east of UTC.
  static constexpr const char* kCopy1 = "00001_2003_08_09_23_59_photo1.jpg";
  // photo2's time, 2001, is older than photo1's, 2003, so photo2 gets index 00000 and photo1 gets
  // 00001.
  static constexpr const char* kCopy2 = "00000_2001_05_07_14_05_photo2.jpg";
  void TearDown() override {
    // A test skipped in SetUp never made the folders, so there is nothing to remove.
    if (source_.empty()) return;
    testfs::RemoveTree(source_);
    testfs::RemoveTree(target_);
  }

  // A target holding one of everything that clearing must tell apart.
  void FillTarget() {
    testfs::WriteFile(target_ + "old1.jpg", "o");
    testfs::WriteFile(target_ + "old2.jpg", "o");
    testfs::WriteFile(target_ + "locked.jpg", "r");
    testfs::MakeReadOnly(target_ + "locked.jpg");
    testfs::MakeFolder(target_ + "sub");
    testfs::WriteFile(target_ + "sub" + testfs::kSeparator + "inner.jpg", "i");
    // The hidden and system entries keep the names the helpers return, because the tests compare
    // exact names later.
    hidden_ = testfs::MakeHiddenFile(target_, "hidden.jpg");
    system_ = testfs::MakeSystemEntry(target_, "system.jpg");
  }

  int Run() {
    // Every test goes through here, so each run is also checked to release the file list and to
    // join its worker.
    int code = RunProgram(nullptr);
    EXPECT_EQ(FileList, nullptr) << "the list is released at the end of every run";
    EXPECT_EQ(WorkerThread, nullptr) << "a started worker is waited for";
    return code;
  }

  std::string source_, target_, hidden_, system_;
};

TEST_F(RunSequence, StartsFromTheRememberedFoldersOrTheDefault) {
  // A false answer cancels the first browser. The one event left shows its title, the folder it
  // opened at (DefaultFolder when nothing is remembered) and which side it asks for.
  script::AnswerFolders({{false, ""}});
  Run();
  EXPECT_EQ(script::Events(),
            Strings{std::string("choose|Auswahl Quell Verzeichnis |") + DefaultFolder() + "|source"});

  script::Reset();
  // With both paths remembered, each browser opens at its own remembered folder.
  script::StoreSetting("SourcePath", source_);
  script::StoreSetting("TargetPath", target_);
  script::AnswerFolders({{true, source_}, {false, ""}});
  Run();
  EXPECT_EQ(script::EventsStartingWith("choose|"),
            (Strings{"choose|Auswahl Quell Verzeichnis |" + source_ + "|source",
                     "choose|Auswahl Ziel Verzeichnis |" + target_ + "|target"}));
}

TEST_F(RunSequence, CancelInTheSourceBrowserEndsBeforeAnythingIsReadOrWritten) {
  script::AnswerFolders({{false, ""}});
  // The value -1 is a sentinel. Because a scan would overwrite it, finding it unchanged proves the
  // source was never read.
  FileCount = -1;  // the scan would set it
  Run();
  EXPECT_EQ(FileCount, -1);
  EXPECT_TRUE(script::EventsStartingWith("write|").empty());
  EXPECT_TRUE(script::EventsStartingWith("dialog").empty());
}

TEST_F(RunSequence, CancelInTheTargetBrowserKeepsTheSourceAndCopiesNothing) {
  // The target is cancelled, so only SourcePath is written and the remembered target survives
  // unchanged.
  script::StoreSetting("TargetPath", "remembered");
  script::AnswerFolders({{true, source_}, {false, ""}});
  Run();
  EXPECT_EQ(FileCount, 2);  // the source was scanned
  EXPECT_EQ(script::EventsStartingWith("write|"), Strings{"write|SourcePath|" + source_});
  std::string target;
  ASSERT_TRUE(script::StoredSetting("TargetPath", &target));
  EXPECT_EQ(target, "remembered");
  EXPECT_TRUE(script::EventsStartingWith("message|").empty());
  EXPECT_TRUE(script::EventsStartingWith("dialog").empty());
}

TEST_F(RunSequence, TheClearPromptNamesTheTargetAndCancelStopsTheRun) {
  FillTarget();
  script::AnswerFolders({{true, source_}, {true, target_}});
  // Cancel at the clear prompt stops the run before any copy or dialog, although both paths were
  // already stored.
  script::AnswerMessages({kAnswerCancel});
  Run();
  EXPECT_EQ(script::EventsStartingWith("write|"),
            (Strings{"write|SourcePath|" + source_, "write|TargetPath|" + target_}));
  // Yes, No and Cancel with the question icon; the first button is the default.
  EXPECT_EQ(script::EventsStartingWith("message|"),
            Strings{"message|?!|Clear Target Directory:\n" + target_ + "|3|question|1"});
  EXPECT_TRUE(script::EventsStartingWith("dialog").empty());
  EXPECT_TRUE(testfs::Exists(target_ + "old1.jpg"));
}

TEST_F(RunSequence, YesDeletesOnlyTheTargetsOrdinaryWritableFiles) {
  FillTarget();
  script::AnswerFolders({{true, source_}, {true, target_}});
  script::AnswerMessages({kAnswerYes});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(script::EventsStartingWith("dialog"), Strings{"dialog"});
  Strings left = testfs::Names(target_);
  // Only old1 and old2 go. The read-only file, the subfolder with its contents, and the hidden and
  // system entries stay, next to the two new copies. The list is sorted because Names returns its
  // names in sorted order.
  Strings expected{"locked.jpg", "sub", hidden_, system_, kCopy1, kCopy2};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(testfs::Exists(target_ + "sub" + testfs::kSeparator + "inner.jpg"));
  EXPECT_EQ(testfs::Names(source_), (Strings{"photo1.jpg", "photo2.jpg"}));
}

TEST_F(RunSequence, NoKeepsTheTargetAndGoesOnToTheCopy) {
  FillTarget();
  script::AnswerFolders({{true, source_}, {true, target_}});
  script::AnswerMessages({kAnswerNo});
  Run();
  EXPECT_EQ(script::EventsStartingWith("dialog"), Strings{"dialog"});
  EXPECT_TRUE(testfs::Exists(target_ + "old1.jpg"));
  EXPECT_TRUE(testfs::Exists(target_ + "old2.jpg"));
}

TEST_F(RunSequence, FilesLeftOutAreToldAfterTheCopyAndTheRunEndsWithSix) {
  // A read-only file already under photo2's copy name blocks that one copy. This makes the run end
  // with 1 of 2 copied and return 6. No answers the clear prompt, and Ok answers the error box.
  testfs::WriteFile(target_ + kCopy2, "older copy");
  testfs::MakeReadOnly(target_ + kCopy2);
  script::AnswerFolders({{true, source_}, {true, target_}});
  script::AnswerMessages({kAnswerNo, kAnswerOk});
  EXPECT_EQ(Run(), 6);
  // The box comes once the worker has ended, and the end's line after it.
  Strings events = script::Events();
  ASSERT_GE(events.size(), 3u);
  // The last three events must come in order: the worker's command, then the failure box, then the
  // end line.
  EXPECT_EQ(events[events.size() - 3], "command|2");
  const std::string told = "message|Fehler|1 of 2 files could not be copied:\nphoto2.jpg: ";
  // Only the prefix is compared, because the reason after the name comes from the system.
  EXPECT_EQ(events[events.size() - 2].compare(0, told.size(), told), 0) << events[events.size() - 2];
  EXPECT_EQ(events.back(), "end|Done: 1 of 2 files copied and verified on the disk.");
  EXPECT_EQ(testfs::ReadFile(target_ + kCopy1), "1");
}

// The report counts in the singular where there is one, and names every
// file it counts (the scripted box, like the Windows one, names ten).
TEST(RunReport, CountsOneInTheSingular) {
  script::Reset();
  // Report is global, so it is cleared before the test and again after it to keep other tests
  // unaffected.
  Report = RunReport{};
  Report.keptInTarget = 1;
  // Each recorded failure adds a line with the file's name and its reason, as the expected text
  // shows.
  RecordDeleteFailure("viewer_open.jpg", kNameTooLong);
  Report.gone = kTargetGone;
  Report.leftUncopied = 1;
  EXPECT_EQ(RunFailures(),
            "1 file was kept in the target folder: it is or may be a file of the source folder."
            "\n1 file could not be deleted from the target folder:\nviewer_open.jpg: name too long"
            "\nThe target folder is gone: 1 file was not copied.");
  Report = RunReport{};
}

TEST_F(RunSequence, ClearingAMissingTargetDoesNothing) {
  // The target names a folder that does not exist. Yes to clearing must not create it, and the
  // dialog still runs.
  std::string missing = target_ + "missing" + testfs::kSeparator;
  script::AnswerFolders({{true, source_}, {true, missing}});
  script::AnswerMessages({kAnswerYes});
  Run();
  EXPECT_FALSE(testfs::Exists(missing));
  EXPECT_EQ(script::EventsStartingWith("dialog"), Strings{"dialog"});
}

TEST_F(RunSequence, AnEmptySourceStillAsksForTheTargetAndShowsTheDialog) {
  // This folder is not one TearDown knows about, so the test removes it itself.
  std::string empty = testfs::NewFolder();
  script::AnswerFolders({{true, empty}, {true, target_}});
  script::AnswerMessages({kAnswerNo});
  Run();
  EXPECT_EQ(FileCount, 0);
  EXPECT_EQ(script::EventsStartingWith("dialog"), Strings{"dialog"});
  testfs::RemoveTree(empty);
}

TEST_F(RunSequence, ACommandBeforeTheCopyStartsEndsWithoutAWorker) {
  script::AnswerFolders({{true, source_}, {true, target_}});
  script::AnswerMessages({kAnswerNo});
  // The scripted progress sends its command before the copy starts. No worker is started, and no
  // command event is recorded.
  script::SetProgressMode(script::kCommandBeforeStart);
  Run();
  EXPECT_EQ(CopyRunning, 0);
  EXPECT_TRUE(script::EventsStartingWith("command|").empty());
}

TEST_F(RunSequence, ClearingTheSourceFolderItselfDeletesNothing) {
  // The same folder spelled another way: the files were listed but not copied.
  testfs::MakeFolder(source_ + "sub");
  // The trailing sub then .. steps back into the source itself. Yes is answered, yet both photos
  // survive.
  std::string sameFolder = source_ + "sub" + testfs::kSeparator + ".." + testfs::kSeparator;
  script::AnswerFolders({{true, source_}, {true, sameFolder}});
  script::AnswerMessages({kAnswerYes});
  Run();
  // The copies join the originals in the same folder.
  EXPECT_EQ(testfs::Names(source_), (Strings{kCopy2, kCopy1, "photo1.jpg", "photo2.jpg", "sub"}));
}

// A name too long for the clearing's paths is kept, and told: the target was
// not emptied as asked.
TEST_F(RunSequence, ClearingKeepsAndTellsAPathTooLongForItsBuffer) {
  // The 200-character folder plus the 120-character name pass 300 characters. This is the length
  // the clearing cannot hold.
  if (!testfs::LongPathsWork()) GTEST_SKIP() << "paths over 300 characters cannot be made here";
  std::string deep = target_ + std::string(200, 'd') + testfs::kSeparator;
  testfs::MakeFolder(deep);
  std::string longName(120, 'n');
  testfs::WriteFile(deep + longName, "keep");
  testfs::WriteFile(deep + "short", "delete");
  script::AnswerFolders({{true, source_}, {true, deep}});
  // Yes clears the target, and Ok closes the box that reports the kept file. "short" is deleted,
  // while the long name stays beside the two copies.
  script::AnswerMessages({kAnswerYes, kAnswerOk});
  EXPECT_EQ(Run(), 6);
  EXPECT_EQ(testfs::Names(deep), (Strings{kCopy2, kCopy1, longName}));
  EXPECT_EQ(script::EventsStartingWith("message|Fehler|"),
            Strings{"message|Fehler|1 file could not be deleted from the target folder:\n" + longName +
                    ": name too long|1|error|1"});
}

}  // namespace
