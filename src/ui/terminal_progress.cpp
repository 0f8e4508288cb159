// The progress of the copy in the terminal: one line redrawn in place, fitted
// to the terminal's width, or plain lines where the output is no terminal.
// Escape or Ctrl+C asks "Really Stop?!" while the copy goes on.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "copy/progress.h"
#include "filelist/filelist.h"
#include "linux_backends.h"
#include "state/shared_state.h"
#include "terminal_bytes.h"
#include "terminal_keys.h"
#include "terminal_screen.h"

namespace {
std::atomic<unsigned> high{0};
std::atomic<unsigned> position{0};
std::atomic<bool> ended{false};
std::mutex captionMutex;
char caption[300];            // the newest caption; guarded by captionMutex
std::string note;             // the line beside it; likewise
std::string openedFolder;     // the target, to be named once the run has told its end; likewise
// The worker's end wakes the line at once through this pipe, so the run
// does not wait for the next redraw to end.
int wake[2] = {-1, -1};

using Clock = std::chrono::steady_clock;

// Waits up to the time for a key (where input has not ended), or for the
// worker's end.
int WaitForKey(int timeoutMilliseconds, bool inputEnded) {
  struct pollfd ready[2] = {{wake[0], POLLIN, 0}, {inputEnded ? -1 : STDIN_FILENO, POLLIN, 0}};
  if (poll(ready, 2, timeoutMilliseconds) <= 0) return kKeyNone;
  if (ready[0].revents != 0) {
    char drained[16];
    while (read(wake[0], drained, sizeof drained) > 0) {
    }
  }
  return ready[1].revents != 0 ? ReadKey(0) : kKeyNone;
}

// The line in place: the bar, the caption and the note beside it within the
// columns. Where the room is short, the bar grows narrower first; the note
// goes only where even the narrowest bar leaves no room for it, and the bar
// only where even the caption barely fits. The last column stays free, so
// the line never wraps.
std::string FittedLine(const std::string& text, const std::string& beside, double done, int columns) {
  const int widest = 30, narrowest = 5;
  int room = columns - 1;
  const std::string noted = text + "  " + beside;
  const std::string& shown = !beside.empty() && static_cast<int>(noted.size()) + 3 + narrowest <= room ? noted : text;
  int bar = std::min(widest, room - 3 - static_cast<int>(shown.size()));
  if (bar < narrowest) return text.substr(0, static_cast<size_t>(std::max(room, 0)));
  int filled = static_cast<int>(std::min(1.0, done) * bar);
  return "[" + std::string(filled, '#') + std::string(bar - filled, '-') + "] " + shown;
}

// Draws the line; on a terminal in place, else as a plain line when it changed.
void Draw(bool inPlace, std::string* last) {
  std::string text, beside;
  {
    std::lock_guard<std::mutex> guard(captionMutex);
    text = caption;
    beside = note;
  }
  if (!inPlace) {
    if (text != *last) printf("%s\n", text.c_str());
    *last = text;
    fflush(stdout);
    return;
  }
  unsigned top = high.load(), at = position.load();
  double done = top == 0 ? 0.0 : static_cast<double>(at) / top;
  // The width is read for every line, so the line follows a resized terminal.
  fprintf(Screen(), "\r%s\033[K", FittedLine(text, beside, done, ScreenColumns()).c_str());
  fflush(Screen());
}
}  // namespace

void TerminalRunProgressDialog(InstanceHandle) {
  high = OpeningBarHigh(FileCount);
  position = 0;
  ended = false;
  {
    std::lock_guard<std::mutex> guard(captionMutex);
    snprintf(caption, sizeof caption, "%s", "Progress.........");
    note.clear();
  }
  if (wake[0] < 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
  const bool inPlace = OutputIsScreen();
  std::string last;
  if (inPlace) fputs("\n", Screen());
  BeginKeys();
  Draw(inPlace, &last);
  // The copy starts after half a second; a command before then ends it unstarted.
  Clock::time_point start = Clock::now() + std::chrono::milliseconds(kWorkerStartMilliseconds);
  bool started = false, inputEnded = false;
  Clock::time_point drawn = Clock::now();
  while (!ended) {
    int wait = 200;
    if (!started) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start - Clock::now()).count();
      if (left <= 0) {
        StartCopyWorker(nullptr);
        started = true;
        continue;
      }
      wait = static_cast<int>(std::min<long long>(wait, left));
    }
    int key = WaitForKey(wait, inputEnded);
    if (key == kKeyEnd) {
      // Input has ended: no stop can be asked for any more; the copy runs on.
      inputEnded = true;
    } else if (key == kKeyEscape || key == 3 || key == '\r' || key == '\n') {
      // Escape, Ctrl+C or Enter: the same handling as the dialog's Cancel.
      if (inPlace) fputs("\n", Screen());
      if (MayEndDialog()) ended = true;
      last.clear();
    }
    if (Clock::now() - drawn >= std::chrono::milliseconds(200)) {
      Draw(inPlace, &last);
      drawn = Clock::now();
    }
  }
  Draw(inPlace, &last);
  if (inPlace) fputs("\n", Screen());
  fflush(Screen());
  EndKeys();
}

// There is no file browser to open: the target's path is printed once the
// run has told how it ended.
void TerminalOpenFolderInBrowser(WindowHandle, const char* folder) {
  std::lock_guard<std::mutex> guard(captionMutex);
  openedFolder = folder;
}

// A line that stays: said once, it is never taken back.
void TerminalStopMessage(bool up) {
  static bool said = false;
  if (up && !said) {
    fputs("Stopping: finishing the file in hand and writing the copies to the disk...\n", Screen());
    fflush(Screen());
  }
  said = up;
}

// The box of what fell short, then the last lines: how the run ended, then
// where the copies are.
void TerminalTellRunEnd(const char* failures, const char* endLine) {
  if (failures != nullptr) TerminalShowMessageBox(failures, "Fehler", kButtonsOk, kIconError, 1);
  if (endLine == nullptr) return;
  std::lock_guard<std::mutex> guard(captionMutex);
  printf("%s\n", endLine);
  if (!openedFolder.empty()) printf("Target folder: %s\n", Shown(openedFolder).c_str());
  openedFolder.clear();
  fflush(stdout);
}

void TerminalSetProgressNote(WindowHandle, const char* text) {
  std::lock_guard<std::mutex> guard(captionMutex);
  note = text;
}

void TerminalSetProgressRange(WindowHandle, unsigned top) { high = top; }
void TerminalSetProgressPosition(WindowHandle, unsigned at) { position = at; }
void TerminalSetDialogCaption(WindowHandle, const char* text) {
  std::lock_guard<std::mutex> guard(captionMutex);
  snprintf(caption, sizeof caption, "%s", text);
}
void TerminalSendDialogCommand(WindowHandle, int command) {
  if (command == kCommandCancel && CopyRunning == 0) {
    ended = true;
    if (wake[1] >= 0 && write(wake[1], "", 1) < 0) return;  // a full pipe is awake already
  }
}
