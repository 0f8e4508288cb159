// The program's seam to the user interface: the folder browser, the progress
// dialog and what the copy worker does to it, message boxes and the file
// browser. Windows and GTK each implement it; the tests have a scripted one.
#pragma once

#include <string>

#include "platform/os.h"

// Opaque handles of the platform's windows and of the program instance.
typedef void* WindowHandle;
typedef void* InstanceHandle;

// ---- Message boxes -----------------------------------------------------------

enum MessageButtons { kButtonsOk, kButtonsYesNo, kButtonsYesNoCancel };
enum MessageIcon { kIconError, kIconQuestion, kIconInformation };
enum MessageAnswer { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

// Shows a box with no owner window; defaultButton counts the buttons from 1.
// Closing the box answers Cancel where there is one, else No, else OK.
MessageAnswer ShowMessageBox(const char* text, const char* caption, MessageButtons buttons,
                             MessageIcon icon, int defaultButton);
// A file's or folder's name as the boxes' texts show it, where it differs
// from its bytes: the terminal escapes control characters, so that a name
// never breaks a line of the text or garbles the screen.
std::string NameInText(const char* name);
// How many files a box that lists failures names before it counts the rest.
extern const unsigned kNamesInReport;

// ---- Folder browser ------------------------------------------------------------

enum FolderKind { kSourceFolder, kTargetFolder };

// Shows a folder browser preselecting the buffer's folder. On success writes
// the chosen folder with one trailing separator into the buffer (kFolderSize
// characters) and answers 1; else answers 0 and leaves the buffer alone.
int ChooseFolder(WindowHandle owner, const char* title, char* buffer, FolderKind kind);

// ---- Progress dialog -----------------------------------------------------------

// Shows the modal progress dialog, which starts the copy worker; returns when
// the dialog has ended (the worker may still finish its file).
void RunProgressDialog(InstanceHandle instance);

// The one command the worker sends: its end (the Windows dialogs' Cancel).
constexpr int kCommandCancel = 2;

// What the copy worker does to the dialog, from its own thread. Each reaches
// the dialog through the main thread, and does nothing once it has ended.
// The bar runs from 0 to high.
void SetProgressRange(WindowHandle dialog, unsigned high);
void SetProgressPosition(WindowHandle dialog, unsigned position);
void SetDialogCaption(WindowHandle dialog, const char* text);
void SendDialogCommand(WindowHandle dialog, int command);
// A line beside the caption, where the dialog has room for one (Linux): how
// much of the whole is copied and about how long is left, or why the copy
// waits at its end. Dialogs without such a line pass it over.
void SetProgressNote(WindowHandle dialog, const char* note);

// Waits for the worker to end, which after a confirmed stop still finishes
// the file in hand and puts the copies on the disk; where that takes a
// while, the person sees that the program is finishing, and why.
void WaitForWorker(rt::ThreadHandle worker);
// Tells how the run ended: what it could not do as asked in one error box
// ("Fehler"; nullptr where nothing fell short), and the end's line (nullptr
// where the run never reached its copy) where the front end has a place for
// it apart (the terminal's last lines, a desktop notification, the
// notification area), else in the box, or in a box of its own.
void TellRunEnd(const char* failures, const char* endLine);

// Opens the folder in the desktop's file browser; a failure is passed over.
void OpenFolderInBrowser(WindowHandle owner, const char* folder);
