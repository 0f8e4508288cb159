// How a run's end is told on Windows, as Windows programs tell the end of
// long work without another window in the person's way: its line in a
// balloon from the notification area, shown while the system shows it, then
// taken away with its icon; and where something fell short, under the
// failures in the error box.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "ui.h"

namespace {
constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
// Some notification areas take a moment before a balloon shows; where none
// tells that it showed, it is given that moment and the time the system
// shows messages for.
constexpr DWORD kBalloonDelay = 2000;

// What the notification area told of the balloon.
struct BalloonState {
  bool shown, gone;
};

LRESULT CALLBACK IconWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
  BalloonState* state = reinterpret_cast<BalloonState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message != kIconMessage || state == nullptr) return DefWindowProcA(window, message, first, second);
  switch (LOWORD(second)) {
    case NIN_BALLOONSHOW:
      state->shown = true;
      break;
    case NIN_BALLOONHIDE:
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONUSERCLICK:
      state->gone = true;
      break;
  }
  return 0;
}

// The balloon and its icon, from its showing to its removal.
class Balloon {
 public:
  Balloon(const char* line, bool warning) {
    WNDCLASSA kind = {};
    kind.lpfnWndProc = IconWindowProc;
    kind.hInstance = GetModuleHandleA(nullptr);
    kind.lpszClassName = "TavroNotification";
    RegisterClassA(&kind);
    window_ = CreateWindowExA(0, kind.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, kind.hInstance, nullptr);
    if (window_ == nullptr) return;
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state_));
    icon_.cbSize = sizeof icon_;
    icon_.hWnd = window_;
    icon_.uID = kIconId;
    icon_.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP | NIF_INFO;
    icon_.uCallbackMessage = kIconMessage;
    icon_.hIcon = LoadIconA(nullptr, warning ? IDI_WARNING : IDI_INFORMATION);
    strcpy(icon_.szTip, "Tavro");
    strcpy(icon_.szInfoTitle, "Tavro");
    strncpy(icon_.szInfo, line, sizeof icon_.szInfo - 1);
    icon_.dwInfoFlags = warning ? NIIF_WARNING : NIIF_INFO;
    added_ = Shell_NotifyIconA(NIM_ADD, &icon_) != FALSE;
    icon_.uVersion = NOTIFYICON_VERSION_4;
    if (added_) Shell_NotifyIconA(NIM_SETVERSION, &icon_);
    start_ = GetTickCount();
  }

  ~Balloon() {
    if (added_) Shell_NotifyIconA(NIM_DELETE, &icon_);
    if (window_ != nullptr) DestroyWindow(window_);
  }

  // Delivers the notification area's messages until the balloon has gone or
  // has been shown as long as the system shows messages.
  void WaitWhileShown() {
    ULONG seconds = 5;
    SystemParametersInfoA(SPI_GETMESSAGEDURATION, 0, &seconds, 0);
    DWORD until = kBalloonDelay + seconds * 1000;
    while (added_ && !state_.gone && GetTickCount() - start_ < until) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
      // Shown: the system's time counts from then on.
      if (state_.shown && until == kBalloonDelay + seconds * 1000) until = GetTickCount() - start_ + seconds * 1000;
    }
  }

 private:
  HWND window_ = nullptr;
  NOTIFYICONDATAA icon_ = {};
  BalloonState state_ = {false, false};
  bool added_ = false;
  DWORD start_ = 0;
};
}  // namespace

void TellRunEnd(const char* failures, const char* endLine) {
  if (endLine == nullptr) {
    if (failures != nullptr) ShowMessageBox(failures, "Fehler", kButtonsOk, kIconError, 1);
    return;
  }
  Balloon balloon(endLine, failures != nullptr);
  if (failures != nullptr)
    ShowMessageBox((std::string(failures) + "\n\n" + endLine).c_str(), "Fehler", kButtonsOk, kIconError, 1);
  balloon.WaitWhileShown();
}
