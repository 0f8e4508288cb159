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
  decltype(&NameInText) nameInText;
  decltype(&ShowMessageBox) showMessageBox;
  decltype(&ChooseFolder) chooseFolder;
  decltype(&RunProgressDialog) runProgressDialog;
  decltype(&SetProgressRange) setProgressRange;
  decltype(&SetProgressPosition) setProgressPosition;
  decltype(&SetDialogCaption) setDialogCaption;
  decltype(&SendDialogCommand) sendDialogCommand;
  decltype(&SetProgressNote) setProgressNote;
  // The word that the run waits for the worker after a stop (see
  // WaitForWorkerTelling): up while it stands, then taken down.
  void (*stopMessage)(bool up);
  decltype(&TellRunEnd) tellRunEnd;
  decltype(&OpenFolderInBrowser) openFolderInBrowser;
  decltype(&EndUserInterface) endUserInterface;
};
// The front end chosen at start; GTK's where neither could be had.
const FrontEnd& ChosenFrontEnd();

// Each front end's functions of the seam, under its own prefix.
decltype(ShowMessageBox) GtkShowMessageBox, TerminalShowMessageBox;
decltype(ChooseFolder) GtkChooseFolder, TerminalChooseFolder;
decltype(RunProgressDialog) GtkRunProgressDialog, TerminalRunProgressDialog;
decltype(SetProgressRange) GtkSetProgressRange, TerminalSetProgressRange;
decltype(SetProgressPosition) GtkSetProgressPosition, TerminalSetProgressPosition;
decltype(SetDialogCaption) GtkSetDialogCaption, TerminalSetDialogCaption;
decltype(SendDialogCommand) GtkSendDialogCommand, TerminalSendDialogCommand;
decltype(SetProgressNote) GtkSetProgressNote, TerminalSetProgressNote;
void GtkStopMessage(bool up), TerminalStopMessage(bool up);
decltype(TellRunEnd) GtkTellRunEnd, TerminalTellRunEnd;
// GTK notes a folder that no file browser could open (on the worker's
// thread); GtkShowUnopenedFolder then shows its path in a message box.
decltype(OpenFolderInBrowser) GtkOpenFolderInBrowser, TerminalOpenFolderInBrowser;
void GtkShowUnopenedFolder();
