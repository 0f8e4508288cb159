// The progress dialog on Windows, from the "IDD_DIALOG1" template, with a
// line under the bar added as it opens: how much is copied and how long is
// left, or why the copy waits at its end. The worker never waits for the
// dialog: it leaves the newest range, position, caption and line, and the
// dialog takes them at most ten times a second, however fast the files go.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "copy/progress.h"
#include "filelist/filelist.h"
#include "ui.h"

namespace {
constexpr int kProgressBar = 101;
constexpr int kNoteLine = 102;
constexpr UINT_PTR kStartTimer = 4662;
constexpr UINT_PTR kShowTimer = 4663;
constexpr UINT kShowPending = WM_APP + 1;
constexpr DWORD kShowEvery = 100;  // milliseconds
// The line under the bar, in the template's dialog units; the dialog grows
// by its room.
constexpr RECT kNoteUnits = {8, 48, 368, 60};
constexpr int kGrowUnits = 14;

// The bar's range: the 16-bit message wherever the bound fits it, the 32-bit
// one beyond, where the 16-bit bound would fill the bar early and wrap.
void SetBarRange(HWND dialog, unsigned high) {
  HWND bar = GetDlgItem(dialog, kProgressBar);
  if (high <= 0xFFFF)
    SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, high));
  else
    SendMessageA(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(high));
}

// What the worker has left for the open dialog and the dialog has not shown
// yet. The range is never lost: it is shown before any position after it.
struct Pending {
  HWND dialog;     // the open dialog; nullptr once it has ended
  bool scheduled;  // a showing is on its way
  bool hasRange, hasPosition, hasCaption, hasNote;
  unsigned high, position;
  char caption[300];
  char note[160];
};
SRWLOCK pendingLock = SRWLOCK_INIT;
Pending pending;       // guarded by pendingLock
DWORD shownAt = 0;     // when the dialog last showed the state; its thread's own

// Leaves the change for the dialog, and asks it to show it where no showing
// is on its way already. A dialog that has ended finds nothing.
template <typename Change>
void Leave(WindowHandle handle, Change change) {
  HWND dialog = static_cast<HWND>(handle);
  AcquireSRWLockExclusive(&pendingLock);
  if (dialog != nullptr && dialog == pending.dialog) {
    change(pending);
    if (!pending.scheduled) pending.scheduled = PostMessageA(dialog, kShowPending, 0, 0) != 0;
  }
  ReleaseSRWLockExclusive(&pendingLock);
}

// Shows what the worker left, or, within a tenth of a second of the last
// showing, waits for the rest of it.
void ShowPending(HWND dialog, bool atOnce) {
  const DWORD since = GetTickCount() - shownAt;
  if (!atOnce && since < kShowEvery) {
    SetTimer(dialog, kShowTimer, kShowEvery - since, nullptr);
    return;
  }
  KillTimer(dialog, kShowTimer);
  AcquireSRWLockExclusive(&pendingLock);
  Pending state = pending;
  pending = Pending{dialog, false, false, false, false, false, 0, 0, "", ""};
  ReleaseSRWLockExclusive(&pendingLock);
  shownAt = GetTickCount();
  if (state.hasRange) SetBarRange(dialog, state.high);
  if (state.hasPosition) SendDlgItemMessageA(dialog, kProgressBar, PBM_SETPOS, state.position, 0);
  if (state.hasCaption) SetWindowTextA(dialog, state.caption);
  if (state.hasNote) SetDlgItemTextA(dialog, kNoteLine, state.note);
}

// The line under the bar, in the dialog's font, and the room for it.
void AddNoteLine(HWND dialog) {
  RECT note = kNoteUnits, grow = {0, 0, 0, kGrowUnits}, window;
  MapDialogRect(dialog, &note);
  MapDialogRect(dialog, &grow);
  HWND line = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, note.left,
                              note.top, note.right - note.left, note.bottom - note.top, dialog,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNoteLine)),
                              reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE)), nullptr);
  SendMessageA(line, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
  // Grown about its centre, where the template put it.
  GetWindowRect(dialog, &window);
  SetWindowPos(dialog, nullptr, window.left, window.top - grow.bottom / 2, window.right - window.left,
               window.bottom - window.top + grow.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM first, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      AddNoteLine(dialog);
      SetBarRange(dialog, OpeningBarHigh(FileCount));
      SendDlgItemMessageA(dialog, kProgressBar, PBM_SETPOS, 0, 0);
      AcquireSRWLockExclusive(&pendingLock);
      pending = Pending{dialog, false, false, false, false, false, 0, 0, "", ""};
      ReleaseSRWLockExclusive(&pendingLock);
      shownAt = GetTickCount() - kShowEvery;
      SetTimer(dialog, kStartTimer, kWorkerStartMilliseconds, nullptr);
      return TRUE;
    case WM_TIMER:
      KillTimer(dialog, first);
      if (first == kStartTimer) StartCopyWorker(dialog);
      if (first == kShowTimer) ShowPending(dialog, true);
      return TRUE;
    case kShowPending:
      ShowPending(dialog, false);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(first) != IDOK && LOWORD(first) != IDCANCEL) return FALSE;
      if (MayEndDialog()) EndDialog(dialog, 0);
      return TRUE;
    case WM_DESTROY:
      AcquireSRWLockExclusive(&pendingLock);
      pending.dialog = nullptr;
      ReleaseSRWLockExclusive(&pendingLock);
      return FALSE;
    default:
      return FALSE;
  }
}
}  // namespace

void RunProgressDialog(InstanceHandle instance) {
  // The progress bar's window class lives in the common controls.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  DialogBoxParamA(static_cast<HINSTANCE>(instance), "IDD_DIALOG1", nullptr, ProgressDialogProc, 0);
}

void SetProgressRange(WindowHandle dialog, unsigned high) {
  Leave(dialog, [=](Pending& state) {
    state.hasRange = true;
    state.high = high;
  });
}

void SetProgressPosition(WindowHandle dialog, unsigned position) {
  Leave(dialog, [=](Pending& state) {
    state.hasPosition = true;
    state.position = position;
  });
}

void SetDialogCaption(WindowHandle dialog, const char* text) {
  Leave(dialog, [=](Pending& state) {
    state.hasCaption = true;
    snprintf(state.caption, sizeof state.caption, "%s", text);
  });
}

void SetProgressNote(WindowHandle dialog, const char* note) {
  Leave(dialog, [=](Pending& state) {
    state.hasNote = true;
    snprintf(state.note, sizeof state.note, "%s", note);
  });
}

// The end comes at once; sent to a dialog that has ended, it finds no window
// and returns at once.
void SendDialogCommand(WindowHandle dialog, int command) {
  SendMessageA(static_cast<HWND>(dialog), WM_COMMAND, static_cast<WPARAM>(command), 0);
}

// The dialog stays until the copy's end; after a stop, the file in hand is
// finished while the run waits here, delivering what the worker sends.
void WaitForWorker(rt::ThreadHandle worker) { rt::WaitForThread(worker); }
