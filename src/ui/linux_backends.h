// The two user interfaces of the Linux program: GTK windows where a display
// can be opened, the terminal where not. StartUserInterface chooses one
// once, and every function of the seam goes to the one chosen.
#pragma once

#include "ui.h"

// Decides between windows and terminal. False, after a one-line message,
// when there is neither a display nor a terminal.
bool StartUserInterface();
// Puts the terminal back as the program found it; safe inside a signal handler.
void RestoreTerminalState();
// Shows what is left to show once the run is over: in windows, the target
// folder that no file browser could open.
void EndUserInterface();

// A front end: the seam's functions as it has them.
struct FrontEnd {
  std::string (*nameInText)(const char* name);
  MessageAnswer (*showMessageBox)(const char* text, const char* caption, MessageButtons buttons, MessageIcon icon,
                                  int defaultButton);
  int (*chooseFolder)(WindowHandle owner, const char* title, char* buffer, FolderKind kind);
  void (*runProgressDialog)(InstanceHandle instance);
  void (*setProgressRange)(WindowHandle dialog, unsigned high);
  void (*setProgressPosition)(WindowHandle dialog, unsigned position);
  void (*setDialogCaption)(WindowHandle dialog, const char* text);
  void (*sendDialogCommand)(WindowHandle dialog, int command);
  void (*setProgressNote)(WindowHandle dialog, const char* note);
  // The word that the run waits for the worker after a stop (see
  // WaitForWorkerTelling): up while it stands, then taken down.
  void (*stopMessage)(bool up);
  void (*tellRunEnd)(const char* failures, const char* endLine);
  void (*openFolderInBrowser)(WindowHandle owner, const char* folder);
  void (*endUserInterface)();
};
// The front end chosen at start; GTK's where neither could be had.
const FrontEnd& ChosenFrontEnd();

MessageAnswer GtkShowMessageBox(const char* text, const char* caption, MessageButtons buttons, MessageIcon icon,
                                int defaultButton);
int GtkChooseFolder(WindowHandle owner, const char* title, char* buffer, FolderKind kind);
void GtkRunProgressDialog(InstanceHandle instance);
void GtkSetProgressRange(WindowHandle dialog, unsigned high);
void GtkSetProgressPosition(WindowHandle dialog, unsigned position);
void GtkSetDialogCaption(WindowHandle dialog, const char* text);
void GtkSendDialogCommand(WindowHandle dialog, int command);
void GtkSetProgressNote(WindowHandle dialog, const char* note);
void GtkStopMessage(bool up);
void GtkTellRunEnd(const char* failures, const char* endLine);
// Notes a folder that no file browser could open (on the worker's thread);
// GtkShowUnopenedFolder then shows its path in a message box.
void GtkOpenFolderInBrowser(WindowHandle owner, const char* folder);
void GtkShowUnopenedFolder();

MessageAnswer TerminalShowMessageBox(const char* text, const char* caption, MessageButtons buttons,
                                     MessageIcon icon, int defaultButton);
int TerminalChooseFolder(WindowHandle owner, const char* title, char* buffer, FolderKind kind);
void TerminalRunProgressDialog(InstanceHandle instance);
void TerminalSetProgressRange(WindowHandle dialog, unsigned high);
void TerminalSetProgressPosition(WindowHandle dialog, unsigned position);
void TerminalSetDialogCaption(WindowHandle dialog, const char* text);
void TerminalSendDialogCommand(WindowHandle dialog, int command);
void TerminalSetProgressNote(WindowHandle dialog, const char* note);
void TerminalStopMessage(bool up);
void TerminalTellRunEnd(const char* failures, const char* endLine);
void TerminalOpenFolderInBrowser(WindowHandle owner, const char* folder);
