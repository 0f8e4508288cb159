// The user-interface seam on Linux: windows where a display can be opened,
// else the same run in the terminal.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "copy/progress.h"
#include "gtk_session.h"
#include "linux_backends.h"
#include "terminal_bytes.h"
#include "terminal_keys.h"
#include "terminal_screen.h"

namespace {
// The entries are positional and must follow FrontEnd's field order. GTK shows names as they are,
// and GtkShowUnopenedFolder fills endUserInterface.
const FrontEnd kWindows = {
    [](const char* name) { return std::string(name); },
    GtkShowMessageBox, GtkChooseFolder, GtkRunProgressDialog, GtkSetProgressRange, GtkSetProgressPosition,
    GtkSetDialogCaption, GtkSendDialogCommand, GtkSetProgressNote, GtkStopMessage, GtkTellRunEnd,
    GtkOpenFolderInBrowser, GtkShowUnopenedFolder,
};
// The terminal passes names through Shown, so control bytes and invalid UTF-8 are printed as
// escapes.
const FrontEnd kTerminal = {
    [](const char* name) { return Shown(name); },
    TerminalShowMessageBox, TerminalChooseFolder, TerminalRunProgressDialog, TerminalSetProgressRange,
    TerminalSetProgressPosition, TerminalSetDialogCaption, TerminalSendDialogCommand, TerminalSetProgressNote,
    TerminalStopMessage, TerminalTellRunEnd, TerminalOpenFolderInBrowser,
    [] {},  // the target's path is printed with the run's end
};
// Set on the main thread before any worker starts; read on both.
const FrontEnd* chosen = nullptr;

// Why no windows can be opened, for the message; nullptr when they can.
const char* MissingDisplay() {
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as unset.
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0'))
    return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
  // A display is named, but the windows are chosen only if EnsureGtk succeeds.
  return EnsureGtk() ? nullptr : "no display (the one set cannot be opened)";
}
}  // namespace

// Windows are tried first, and the terminal is chosen only if OpenScreen succeeds. Either way,
// chosen is set before the first call through the seam.
bool StartUserInterface() {
  const char* missing = MissingDisplay();
  if (missing == nullptr) {
    chosen = &kWindows;
    return true;
  }
  if (OpenScreen()) {
    chosen = &kTerminal;
    KeepTerminalState();
    UseUtf8Characters();
    return true;
  }
  // The message joins why no windows can be opened with why the terminal cannot be used: either
  // stdin is no terminal, or it is one that cannot be written to.
  fprintf(stderr, "tavro: %s and %s\n", missing,
          isatty(STDIN_FILENO) ? "the terminal of standard input cannot be written to"
                               : "no terminal on standard input to ask on");
  return false;
}

const FrontEnd& ChosenFrontEnd() {
  // If starting fails, the windows are used anyway, so chosen is never null afterwards and the
  // start is not tried again.
  if (chosen == nullptr && !StartUserInterface()) chosen = &kWindows;
  return *chosen;
}

// The boxes scroll and the terminal lists every line: all files are named.
const unsigned kNamesInReport = UINT_MAX;

std::string NameInText(const char* name) { return ChosenFrontEnd().nameInText(name); }

MessageAnswer ShowMessageBox(const char* text, const char* caption, MessageButtons buttons, MessageIcon icon,
                             int defaultButton) {
  return ChosenFrontEnd().showMessageBox(text, caption, buttons, icon, defaultButton);
}

int ChooseFolder(WindowHandle owner, const char* title, char* buffer, FolderKind kind) {
  return ChosenFrontEnd().chooseFolder(owner, title, buffer, kind);
}

void RunProgressDialog(InstanceHandle instance) { ChosenFrontEnd().runProgressDialog(instance); }

void SetProgressRange(WindowHandle dialog, unsigned high) { ChosenFrontEnd().setProgressRange(dialog, high); }

void SetProgressPosition(WindowHandle dialog, unsigned position) {
  ChosenFrontEnd().setProgressPosition(dialog, position);
}

void SetDialogCaption(WindowHandle dialog, const char* text) { ChosenFrontEnd().setDialogCaption(dialog, text); }

void SendDialogCommand(WindowHandle dialog, int command) { ChosenFrontEnd().sendDialogCommand(dialog, command); }

void SetProgressNote(WindowHandle dialog, const char* note) { ChosenFrontEnd().setProgressNote(dialog, note); }

// The chosen front end's stopMessage is handed over, so the waiting notice appears as a window or
// on the terminal.
void WaitForWorker(rt::ThreadHandle worker) { WaitForWorkerTelling(worker, ChosenFrontEnd().stopMessage); }

void TellRunEnd(const char* failures, const char* endLine) { ChosenFrontEnd().tellRunEnd(failures, endLine); }
