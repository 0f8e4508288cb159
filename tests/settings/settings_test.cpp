// The two remembered folders in the platform's real store.
#include <gtest/gtest.h>

#include "platform/os.h"
#include "run/run.h"
#include "state/shared_state.h"
#include "scripted_ui.h"
#include "settings/settings.h"
#include "settings_store.h"
#include "test_files.h"

// Here the scripted run's settings are the real store.
void script::ClearSettings() { store::Clear(); }

namespace {

// Each test starts and ends with an empty real store, so a value one test writes never reaches the
// next.
class FolderSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    store::Clear();
    // Reset also drops the scripted answers and recordings, and its call to ClearSettings lands on
    // store::Clear through the definition above.
    script::Reset();
  }
  void TearDown() override { store::Clear(); }

  // Read checks that ReadFolderSetting returns the buffer it was given.
  std::string Read(const char* name) {
    char buffer[kFolderSize];
    // The buffer is filled with 'x' first, so a read that wrote nothing or left the text
    // unterminated cannot pass on leftover zeros.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(ReadFolderSetting(name, buffer, DefaultFolder()), buffer);
    return buffer;
  }
};

TEST_F(FolderSettings, AFirstRunGivesTheDefault) {
  EXPECT_EQ(Read("SourcePath"), DefaultFolder());
  EXPECT_EQ(Read("TargetPath"), DefaultFolder());
}

TEST_F(FolderSettings, AWrittenFolderReadsBackExactly) {
  std::string source = testfs::NewFolder();
  // This value holds spaces, a backslash, '#', ';' and '=' and ends in the separator, so reading
  // it back shows that each such character is kept as written.
  std::string odd = source + " two  spaces\\back#semi;colon=equals" + testfs::kSeparator;
  WriteFolderSetting("SourcePath", source.c_str());
  WriteFolderSetting("TargetPath", odd.c_str());
  EXPECT_EQ(Read("SourcePath"), source);  // trailing separator included
  EXPECT_EQ(Read("TargetPath"), odd);
  std::string stored;
  ASSERT_TRUE(store::Stored("SourcePath", &stored));
  EXPECT_EQ(stored, source);
  // Writing one value leaves the other alone.
  WriteFolderSetting("SourcePath", DefaultFolder());
  EXPECT_EQ(Read("TargetPath"), odd);
  testfs::RemoveTree(source);
}

TEST_F(FolderSettings, AnOversizedValueGivesTheDefaultNotAFolderCutShort) {
  // A value of 301 characters gives the default, and the next one, of 269 characters, comes back
  // whole.
  store::PutText("TargetPath", std::string(300, 'a') + testfs::kSeparator);
  EXPECT_EQ(Read("TargetPath"), DefaultFolder());
  store::PutText("TargetPath", std::string(268, 'a') + testfs::kSeparator);  // fits exactly
  EXPECT_EQ(Read("TargetPath"), std::string(268, 'a') + testfs::kSeparator);
}

// The first browser is answered with the source and the second is cancelled. Only the source is
// written, and the target keeps the text stored before the run.
TEST_F(FolderSettings, ARunCancelledInTheTargetBrowserStoresOnlyTheSource) {
  std::string source = testfs::NewFolder();
  WriteFolderSetting("TargetPath", "remembered target");
  script::AnswerFolders({{true, source}, {false, ""}});
  RunProgram(nullptr);
  std::string stored;
  ASSERT_TRUE(store::Stored("SourcePath", &stored));
  EXPECT_EQ(stored, source);
  ASSERT_TRUE(store::Stored("TargetPath", &stored));
  EXPECT_EQ(stored, "remembered target");
  // The browsers opened on what was stored before.
  EXPECT_EQ(script::EventsStartingWith("choose|"),
            (std::vector<std::string>{std::string("choose|Auswahl Quell Verzeichnis |") + DefaultFolder() + "|source",
                                      "choose|Auswahl Ziel Verzeichnis |remembered target|target"}));
  testfs::RemoveTree(source);
}

}  // namespace
