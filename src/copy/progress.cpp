/*
 * Holds the progress dialogs' shared logic; StartCopyWorker sets CopyRunning to 1 and MayEndDialog
 * sets it back to 0 once the dialog may end.
 */
#include "progress.h"

#include <cstdio>

#include "copy_worker.h"
#include "state/shared_state.h"

unsigned OpeningBarHigh(int32_t count) {
  return count > 0xFFFF ? static_cast<unsigned>(count) : (static_cast<unsigned>(count) & 0xFFFF);
}

unsigned CopyBarHigh(int32_t count) {
  // An empty list gives (0 - 1) & 0xFFFF = 65535; 70000 files give 69999.
  if (count > 0x10000) return static_cast<unsigned>(count) - 1;
  return (static_cast<unsigned>(count) - 1) & 0xFFFF;
}

void StartCopyWorker(WindowHandle dialog) {
  CopyRunning = 1;
  WorkerThread = rt::BeginThread(CopyWorker, 0, dialog);
}

bool MayEndDialog() {
  if (CopyRunning == 1 && ShowMessageBox("Really Stop?!", "?!", kButtonsYesNo, kIconQuestion, 2) != kAnswerYes)
    return false;
  CopyRunning = 0;
  return true;
}

void WaitForWorkerTelling(rt::ThreadHandle worker, void (*message)(bool up)) {
  // First waits kStopMessageMilliseconds; only a worker that outlives that gets the message loop,
  // which polls every 20 ms.
  if (!rt::ThreadEnded(worker, kStopMessageMilliseconds)) {
    do message(true);
    while (!rt::ThreadEnded(worker, 20));
    message(false);
  }
  rt::WaitForThread(worker);
}

namespace {
// Bytes in the units that file browsers show: decimal, with one figure after
// the point below ten.
std::string Bytes(uint64_t bytes) {
  static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 1000 && unit + 1 < sizeof units / sizeof units[0]) {
    value /= 1000;
    unit++;
  }
  char text[32];
  // 1,234,567 bytes shows as 1.2 MB and 12,345 as 12 kB; plain bytes never get a decimal.
  snprintf(text, sizeof text, unit > 0 && value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

std::string Duration(double seconds) {
  // Rounds to whole seconds, and minutes below an hour round again: 90 s shows as 2 min, while
  // hours cut their minutes down.
  const uint64_t whole = static_cast<uint64_t>(seconds + 0.5);
  char text[32];
  if (whole < 60) snprintf(text, sizeof text, "%u s", static_cast<unsigned>(whole));
  else if (whole < 3600) snprintf(text, sizeof text, "%u min", static_cast<unsigned>((whole + 30) / 60));
  else snprintf(text, sizeof text, "%u h %u min", static_cast<unsigned>(whole / 3600),
                static_cast<unsigned>(whole % 3600 / 60));
  return text;
}
}  // namespace

std::string ProgressNote(uint64_t done, uint64_t total, double seconds) {
  std::string note = Bytes(done) + " of " + Bytes(total);
  // Assumes the average rate so far: 1 GB of 4 GB in 60 s leaves 180 s, shown as 3 min; done <=
  // total keeps total - done from wrapping.
  if (seconds >= 1 && done > 0 && done <= total)
    note += ", about " + Duration(seconds * static_cast<double>(total - done) / static_cast<double>(done)) + " left";
  return note;
}
