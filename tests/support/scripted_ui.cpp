/*
 * Stands in for the program's user interface. Each dialog takes its answer from a queue the test
 * fills and appends one line to the event log. The progress dialog starts the copy worker and then
 * blocks on a condition variable until dialogOpen is cleared, either by ConfirmStop or by a Cancel
 * command that arrives after the worker has ended. A happening set with AtPosition, AtCaption or
 * AtNextMessage runs once, at the first matching call, and is then dropped. All state lives in
 * file-level variables, so Reset must come before each scripted run.
 */
#include "scripted_ui.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "copy/copy_worker.h"
#include "state/shared_state.h"

namespace {
std::mutex mutex;
std::condition_variable dialogEnded;
// This flag is the wait's condition, read and written only under the mutex. The predicate covers
// spurious wakeups and an end that comes before the wait begins.
bool dialogOpen = false;
std::deque<script::FolderAnswer> folderAnswers;
std::deque<MessageAnswer> messageAnswers;
script::ProgressMode progressMode = script::kRunToEnd;
unsigned stopPosition = 0;
unsigned happeningPosition = 0;
std::string happeningCaption;
// Each is cleared by std::exchange as it fires, so it runs at most once.
std::function<void()> atPosition, atCaption, atMessage;
std::vector<std::string> events;
std::vector<std::string> notes;

// The scripted dialog's window handle: any recognisable non-null value.
WindowHandle const kDialog = reinterpret_cast<WindowHandle>(0x4662);

}  // namespace

void script::Record(const std::string& event) {
  std::lock_guard<std::mutex> guard(mutex);
  events.push_back(event);
}

namespace {
void EndDialog() {
  std::lock_guard<std::mutex> guard(mutex);
  dialogOpen = false;
  dialogEnded.notify_all();
}
}  // namespace

namespace script {

void Reset() {
  std::lock_guard<std::mutex> guard(mutex);
  folderAnswers.clear();
  messageAnswers.clear();
  progressMode = kRunToEnd;
  atPosition = atCaption = atMessage = nullptr;
  events.clear();
  notes.clear();
  dialogOpen = false;
  ClearSettings();
}

// Replaces any answers still queued.
void AnswerFolders(std::vector<FolderAnswer> answers) { folderAnswers.assign(answers.begin(), answers.end()); }
void AnswerMessages(std::vector<MessageAnswer> answers) {
  messageAnswers.assign(answers.begin(), answers.end());
}
void SetProgressMode(ProgressMode mode, unsigned position) {
  progressMode = mode;
  stopPosition = position;
}

void AtPosition(unsigned position, std::function<void()> happening) {
  happeningPosition = position;
  atPosition = std::move(happening);
}
void AtCaption(const std::string& caption, std::function<void()> happening) {
  happeningCaption = caption;
  atCaption = std::move(happening);
}
void AtNextMessage(std::function<void()> happening) { atMessage = std::move(happening); }

std::vector<std::string> Events() {
  std::lock_guard<std::mutex> guard(mutex);
  return events;
}

std::vector<std::string> Notes() {
  std::lock_guard<std::mutex> guard(mutex);
  return notes;
}

std::vector<std::string> EventsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& event : Events())
    if (event.compare(0, prefix.size(), prefix) == 0) found.push_back(event);
  return found;
}

}  // namespace script

using script::Record;

// ---- The user-interface seam ---------------------------------------------------

const unsigned kNamesInReport = 10;

std::string NameInText(const char* name) { return name; }

MessageAnswer ShowMessageBox(const char* text, const char* caption, MessageButtons buttons,
                             MessageIcon icon, int defaultButton) {
  // Also on standard error, where a death test can see it.
  static const char* const buttonNames[] = {"OK", "Yes No", "Yes No Cancel"};
  static const char* const iconNames[] = {"error", "question", "information"};
  // The tables are indexed by the enum values, so their order must follow the order of the enums.
  fprintf(stderr, "message box %s, %s icon, %s, default %d: %s\n", caption, iconNames[icon], buttonNames[buttons],
          defaultButton, text);
  // The buttons are recorded one higher than the enum value, so an OK box is recorded as 1.
  Record(std::string("message|") + caption + "|" + text + "|" + std::to_string(buttons + 1) + "|" + iconNames[icon] +
         "|" + std::to_string(defaultButton));
  // The happening runs before the answer is taken, so it can change what the box asks about. It is
  // cleared before it is called, so a box it shows does not run it again.
  if (atMessage) std::exchange(atMessage, nullptr)();
  // With no answer queued, an OK box answers OK and any other box answers Cancel.
  if (messageAnswers.empty()) return buttons == kButtonsOk ? kAnswerOk : kAnswerCancel;
  MessageAnswer answer = messageAnswers.front();
  messageAnswers.pop_front();
  return answer;
}

int ChooseFolder(WindowHandle, const char* title, char* buffer, FolderKind kind) {
  // The buffer's content on entry is recorded: the folder the browser opens on.
  Record(std::string("choose|") + title + "|" + buffer + "|" + (kind == kSourceFolder ? "source" : "target"));
  if (folderAnswers.empty()) return 0;
  script::FolderAnswer answer = folderAnswers.front();
  folderAnswers.pop_front();
  // A cancelled answer, or one that does not fit with its terminator, returns 0 and leaves the
  // buffer as it was.
  if (!answer.chosen || answer.folder.size() >= static_cast<size_t>(kFolderSize)) return 0;
  memcpy(buffer, answer.folder.c_str(), answer.folder.size() + 1);
  return 1;
}

void RunProgressDialog(InstanceHandle) {
  Record("dialog");
  if (progressMode == script::kCommandBeforeStart) {
    // In this mode no worker starts, and WorkerThread is left as it was.
    CopyRunning = 0;
    return;
  }
  {
    std::lock_guard<std::mutex> guard(mutex);
    // The flag is set before the worker starts, so an EndDialog the worker reaches quickly cannot
    // be lost before the wait.
    dialogOpen = true;
  }
  CopyRunning = 1;
  WorkerThread = rt::BeginThread(CopyWorker, 0, kDialog);
  std::unique_lock<std::mutex> lock(mutex);
  // This returns as soon as the dialog ends, while the worker may still be running. The caller
  // waits for WorkerThread.
  dialogEnded.wait(lock, [] { return !dialogOpen; });
}

// Recorded from 0, the bar's low end.
void SetProgressRange(WindowHandle, unsigned high) {
  Record("range|0|" + std::to_string(high));
}

void SetProgressPosition(WindowHandle, unsigned position) {
  Record("position|" + std::to_string(position));
  // The happening runs before the stop check, so at the stop position the happening comes first.
  if (atPosition && position == happeningPosition) std::exchange(atPosition, nullptr)();
  if (progressMode == script::kStopAtPosition && position == stopPosition) script::ConfirmStop();
}

void SetDialogCaption(WindowHandle, const char* text) {
  Record(std::string("caption|") + text);
  if (atCaption && text == happeningCaption) std::exchange(atCaption, nullptr)();
}

void script::ConfirmStop() {
  // A stop only counts while the copy runs, so a second confirmation, or one after the end,
  // records nothing.
  if (CopyRunning != 1) return;
  Record("stop");
  CopyRunning = 0;
  EndDialog();
}

void SendDialogCommand(WindowHandle, int command) {
  Record("command|" + std::to_string(command));
  // While the copy is still running, Cancel is only recorded; the dialog closes only after the
  // worker has set CopyRunning to 0.
  if (command == kCommandCancel && CopyRunning == 0) EndDialog();
}

void OpenFolderInBrowser(WindowHandle, const char* folder) { Record(std::string("open|") + folder); }

void SetProgressNote(WindowHandle, const char* note) {
  // Notes go under the mutex into their own list, apart from the events.
  std::lock_guard<std::mutex> guard(mutex);
  notes.push_back(note);
}

void WaitForWorker(rt::ThreadHandle worker) { rt::WaitForThread(worker); }

void TellRunEnd(const char* failures, const char* endLine) {
  // The failure text goes through ShowMessageBox, so it is also recorded as a message event, and
  // the end line is recorded as an "end|" event.
  if (failures != nullptr) ShowMessageBox(failures, "Fehler", kButtonsOk, kIconError, 1);
  if (endLine != nullptr) Record(std::string("end|") + endLine);
}
