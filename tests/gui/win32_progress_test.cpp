// The progress dialog on Windows, driven through its real window from a
// second thread while the run's thread shows it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gated_copy.h"
#include "list_helpers.h"
#include "state/shared_state.h"
#include "test_files.h"
#include "ui/ui.h"
#include "win32_window_driver.h"

namespace {

using driver::WaitUntil;
constexpr const char* kTitle = "Progress.........";

class ProgressDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = testfs::NewFolder();
    target_ = testfs::NewFolder();
    snprintf(SourceFolder, kFolderSize, "%s", source_.c_str());
    snprintf(TargetFolder, kFolderSize, "%s", target_.c_str());
    HoldRunFolders();
    gate::Reset(true);
    CopyRunning = 0;
    dialogReturned_ = false;
  }
  void TearDown() override {
    ReleaseFileList();
    LetGoFolder(&HeldSource);
    LetGoFolder(&HeldTarget);
    testfs::RemoveTree(source_);
    testfs::RemoveTree(target_);
  }

  void ListFiles(int count) {
    std::vector<ListItem> items;
    ListedBytes = 0;
    for (int i = 0; i < count; i++) {
      std::string name = "f" + std::to_string(i);
      testfs::WriteFile(source_ + name, name);
      items.push_back(ListItem{name, Packed(2001, 5, 7, 14, 5, 0)});
      ListedBytes += name.size();
    }
    BuildList(items);
  }

  // Shows the dialog on this thread while the script works it from another;
  // whatever happens, the script ends by letting every copy through.
  void Run(const std::function<void(HWND)>& script) {
    std::thread user([&] {
      HWND dialog = nullptr;
      if (WaitUntil([&] { return (dialog = driver::FindDialog(kTitle)) != nullptr; }))
        script(dialog);
      else
        ADD_FAILURE() << "the dialog never showed";
      WaitUntil([&] { return dialogReturned_.load(); });
      gate::LetAll();
    });
    RunProgressDialog(GetModuleHandleA(nullptr));
    endedAtReturn_ = gate::Ended();
    dialogReturned_ = true;
    user.join();
    rt::WaitForThread(WorkerThread);
    WorkerThread = nullptr;
  }

  // Waits for the stop question and answers it through its own window.
  static void AnswerStop(int button) {
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = driver::FindDialog("?!")) != nullptr; }));
    EXPECT_EQ(driver::StaticText(box), "Really Stop?!");
    if (button == IDOK)
      driver::Key(box, VK_RETURN);  // the default button
    else
      driver::Press(box, button);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
  }

  std::string source_, target_;
  std::atomic<bool> dialogReturned_{false};
  int endedAtReturn_ = -1;
};

// The line under the bar, which the dialog adds to its template as it opens.
HWND NoteLine(HWND dialog) { return GetDlgItem(dialog, 102); }

TEST_F(ProgressDialog, ShowsTheRunAndClosesItselfAtTheEnd) {
  ListFiles(3);
  Run([&](HWND dialog) {
    int low, high;
    driver::BarRange(dialog, &low, &high);
    EXPECT_EQ(high, 3);  // the file count until the worker sets its own range
    EXPECT_EQ(driver::BarPosition(dialog), 0);
    // What the worker sends comes a little later, but the newest always comes.
    ASSERT_TRUE(WaitUntil([] { return gate::Begun() == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return driver::Caption(dialog) == "Copy File No: 1 of 3"; }));
    driver::BarRange(dialog, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 2);
    gate::Let(1);
    ASSERT_TRUE(WaitUntil([] { return gate::Begun() == 2; }));
    EXPECT_TRUE(WaitUntil([&] { return driver::Caption(dialog) == "Copy File No: 2 of 3"; }));
    EXPECT_EQ(driver::BarPosition(dialog), 1);
    // Under the bar, within the dialog and clear of its button: the bytes.
    EXPECT_TRUE(WaitUntil([&] { return driver::Caption(NoteLine(dialog)) == "2 bytes of 6 bytes"; }));
    RECT client, note, cancel;
    GetClientRect(dialog, &client);
    GetWindowRect(NoteLine(dialog), &note);
    GetWindowRect(GetDlgItem(dialog, IDCANCEL), &cancel);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&note), 2);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&cancel), 2);
    EXPECT_TRUE(IsWindowVisible(NoteLine(dialog)));
    EXPECT_GE(note.top, cancel.bottom);
    EXPECT_LE(note.bottom, client.bottom);
    EXPECT_GT(note.right - note.left, (cancel.right - cancel.left) * 9 / 10);
    CreateDirectoryA(TAVRO_SCREENSHOT_DIR, nullptr);
    EXPECT_TRUE(driver::SaveScreenshot(dialog, TAVRO_SCREENSHOT_DIR "/progress-dialog-windows.bmp"));
    gate::LetAll();
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  });
  EXPECT_EQ(gate::Ended(), 3);
  EXPECT_EQ(gate::Opened(), std::vector<std::string>{target_});
  EXPECT_EQ(CopyRunning, 0);
}

TEST_F(ProgressDialog, ACommandWithinTheFirstHalfSecondEndsItWithoutAWorker) {
  ListFiles(2);
  Run([&](HWND dialog) { driver::Press(dialog, IDCANCEL); });
  EXPECT_EQ(WorkerThread, nullptr);
  Sleep(700);  // past the moment the timer would have fired
  EXPECT_EQ(gate::Begun(), 0);
  EXPECT_TRUE(gate::Opened().empty());
  EXPECT_EQ(CopyRunning, 0);
}

TEST_F(ProgressDialog, EveryWayToStopAsksFirstAndNoLetsTheCopyGoOn) {
  ListFiles(3);
  Run([&](HWND dialog) {
    ASSERT_TRUE(WaitUntil([] { return gate::Begun() == 1; }));
    driver::Press(dialog, IDCANCEL);
    AnswerStop(IDNO);
    driver::Key(dialog, VK_ESCAPE);
    AnswerStop(IDOK);  // Enter takes the default, No
    driver::Key(dialog, VK_RETURN);  // the hidden OK button
    AnswerStop(IDNO);
    EXPECT_TRUE(IsWindowVisible(dialog));
    gate::Let(1);
    ASSERT_TRUE(WaitUntil([] { return gate::Begun() == 2; }));
    // The question has no owner: the dialog stays usable and asks again.
    driver::Press(dialog, IDCANCEL);
    ASSERT_TRUE(WaitUntil([] { return driver::CountDialogs("?!") == 1; }));
    driver::Press(dialog, IDCANCEL);
    ASSERT_TRUE(WaitUntil([] { return driver::CountDialogs("?!") == 2; }));
    AnswerStop(IDNO);
    AnswerStop(IDNO);
    // The close box, answered Yes: the dialog ends with the second file in hand.
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    AnswerStop(IDYES);
  });
  EXPECT_EQ(endedAtReturn_, 1);  // the dialog did not wait for the file in hand
  EXPECT_EQ(gate::Ended(), 2);   // which was completed
  EXPECT_EQ(gate::Begun(), 2);   // and no further file begun
  EXPECT_EQ(gate::Opened(), std::vector<std::string>{target_});
}

TEST_F(ProgressDialog, AWorkerThatEndsWhileTheQuestionIsOpenEndsTheDialog) {
  ListFiles(1);
  Run([&](HWND dialog) {
    ASSERT_TRUE(WaitUntil([] { return gate::Begun() == 1; }));
    driver::Press(dialog, IDCANCEL);
    ASSERT_TRUE(WaitUntil([] { return driver::FindDialog("?!") != nullptr; }));
    gate::LetAll();
    ASSERT_TRUE(WaitUntil([] { return gate::Opened().size() == 1; }));
    AnswerStop(IDYES);  // changes nothing more
  });
  EXPECT_EQ(gate::Ended(), 1);
  EXPECT_EQ(CopyRunning, 0);
}

// The worker never waits for the dialog, which shows only the newest of what
// it sent: with the dialog's thread held while all the files are copied, the
// copy goes on to its end, and the one caption shown is the last.
TEST_F(ProgressDialog, TheWorkerNeverWaitsForTheDialogWhichShowsTheNewest) {
  constexpr int kFiles = 300;
  ListFiles(kFiles);
  gate::LetAll();
  static std::atomic<HWND> shown;
  static std::vector<std::string> captions;
  static bool held, heldToTheEnd;
  shown = nullptr;
  captions.clear();
  held = heldToTheEnd = false;
  // Holds the dialog's thread at the first message the worker posts to it,
  // until every copy has ended.
  HHOOK holding = SetWindowsHookExA(
      WH_GETMESSAGE,
      [](int code, WPARAM removed, LPARAM data) -> LRESULT {
        const MSG* message = reinterpret_cast<const MSG*>(data);
        if (code == HC_ACTION && removed == PM_REMOVE && !held && message->hwnd == shown &&
            message->message >= WM_APP) {
          held = true;
          heldToTheEnd = WaitUntil([] { return gate::Ended() == kFiles; }, 20000);
        }
        return CallNextHookEx(nullptr, code, removed, data);
      },
      nullptr, GetCurrentThreadId());
  // Notes every caption the dialog is given.
  HHOOK noting = SetWindowsHookExA(
      WH_CALLWNDPROC,
      [](int code, WPARAM sent, LPARAM data) -> LRESULT {
        const CWPSTRUCT* message = reinterpret_cast<const CWPSTRUCT*>(data);
        if (code == HC_ACTION && message->hwnd == shown && message->message == WM_SETTEXT)
          captions.push_back(reinterpret_cast<const char*>(message->lParam));
        return CallNextHookEx(nullptr, code, sent, data);
      },
      nullptr, GetCurrentThreadId());
  ASSERT_NE(holding, nullptr);
  ASSERT_NE(noting, nullptr);
  Run([&](HWND dialog) {
    shown = dialog;
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 30000));
  });
  UnhookWindowsHookEx(holding);
  UnhookWindowsHookEx(noting);
  EXPECT_TRUE(heldToTheEnd) << "the worker waited for the dialog";
  EXPECT_EQ(gate::Ended(), kFiles);
  EXPECT_EQ(captions, std::vector<std::string>{"Copy File No: 300 of 300"});
}

TEST_F(ProgressDialog, MoreFilesThanSixteenBitsHoldShowTheTrueRange) {
  BuildList(std::vector<ListItem>(70000, ListItem{"missing", Packed(2001, 1, 1, 0, 0, 0)}));
  Run([&](HWND dialog) {
    int low, high;
    driver::BarRange(dialog, &low, &high);
    EXPECT_EQ(high, 70000);
    ASSERT_TRUE(WaitUntil([] { return gate::Begun() == 1; }));
    EXPECT_TRUE(WaitUntil([&] {
      driver::BarRange(dialog, &low, &high);
      return high == 69999;
    })) << high;
    driver::Press(dialog, IDCANCEL);
    AnswerStop(IDYES);
  });
  EXPECT_EQ(gate::Ended(), 1);
}

}  // namespace

namespace {

// Shows a message box on this thread while a second thread answers it.
MessageAnswer AskWith(const std::function<void(HWND)>& answer, MessageButtons buttons, int defaultButton) {
  std::thread user([&] {
    HWND box = nullptr;
    if (driver::WaitUntil([&] { return (box = driver::FindDialog("?!")) != nullptr; }))
      answer(box);
    else
      ADD_FAILURE() << "the box never showed";
  });
  MessageAnswer result =
      ShowMessageBox("Clear Target Directory:\nC:\\photos\\", "?!", buttons, kIconQuestion, defaultButton);
  user.join();
  return result;
}

TEST(MessageBoxes, AnswerAsTheirButtonsAndDefaultsSay) {
  EXPECT_EQ(AskWith(
                [](HWND box) {
                  EXPECT_EQ(driver::StaticText(box), "Clear Target Directory:\nC:\\photos\\");
                  EXPECT_NE(GetDlgItem(box, IDYES), nullptr);
                  EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
                  EXPECT_NE(GetDlgItem(box, IDCANCEL), nullptr);
                  driver::Key(box, VK_RETURN);
                },
                kButtonsYesNoCancel, 1),
            kAnswerYes);
  EXPECT_EQ(AskWith([](HWND box) { driver::Key(box, VK_ESCAPE); }, kButtonsYesNoCancel, 1), kAnswerCancel);
  EXPECT_EQ(AskWith([](HWND box) { PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0); }, kButtonsYesNoCancel, 1),
            kAnswerCancel);
  EXPECT_EQ(AskWith([](HWND box) { driver::Press(box, IDNO); }, kButtonsYesNoCancel, 1), kAnswerNo);
  EXPECT_EQ(AskWith([](HWND box) { driver::Key(box, VK_RETURN); }, kButtonsYesNo, 2), kAnswerNo);
}

}  // namespace

namespace {

// The end of a run in a balloon from the notification area (under Wine, from
// its system tray), taken away with its icon once shown; where something
// fell short, the error box holds the failures, a blank line and the end.
TEST(RunEnd, IsToldInABalloonAndUnderTheFailures) {
  const std::string done = "Done: 10 of 10 files copied and verified on the disk.";
  std::thread look([&] {
    HWND balloon = nullptr;
    ASSERT_TRUE(driver::WaitUntil([&] { return (balloon = driver::FindTip(done)) != nullptr; }))
        << "no balloon showed the end";
    CreateDirectoryA(TAVRO_SCREENSHOT_DIR, nullptr);
    EXPECT_TRUE(driver::SaveScreenshot(balloon, TAVRO_SCREENSHOT_DIR "/run-end-balloon-windows.bmp"));
  });
  TellRunEnd(nullptr, done.c_str());
  look.join();
  EXPECT_TRUE(driver::WaitUntil([&] { return driver::FindTip(done) == nullptr; }, 2000)) << "the balloon stayed";

  const std::string stopped = "Stopped: 1 of 3 files copied, 1 verified on the disk.";
  const char* failures = "1 of 3 files could not be copied:\nb.jpg: Access denied";
  std::thread answer([&] {
    HWND box = nullptr;
    ASSERT_TRUE(driver::WaitUntil([&] { return (box = driver::FindDialog("Fehler")) != nullptr; }));
    EXPECT_EQ(driver::StaticText(box), std::string(failures) + "\n\n" + stopped);
    EXPECT_TRUE(driver::WaitUntil([&] { return driver::FindTip(stopped) != nullptr; })) << "no balloon";
    driver::Key(box, VK_RETURN);
  });
  TellRunEnd(failures, stopped.c_str());
  answer.join();
  EXPECT_TRUE(driver::WaitUntil([&] { return driver::FindTip(stopped) == nullptr; }, 2000)) << "the balloon stayed";
}

}  // namespace
