#include "progress.h"

#include "copy_worker.h"
#include "state/shared_state.h"

unsigned DialogBarHigh(int32_t count) {
  return count > 0xFFFF ? static_cast<unsigned>(count) : (static_cast<unsigned>(count) & 0xFFFF);
}

unsigned ProgressHighBound(int32_t count) {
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
