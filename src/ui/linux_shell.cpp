// Opening the target folder at the end: in the desktop's file browser, or in
// the terminal by printing its path.
#include "linux_backends.h"

void OpenFolderInBrowser(WindowHandle owner, const char* folder) {
  ChosenFrontEnd().openFolderInBrowser(owner, folder);
}

void EndUserInterface() { ChosenFrontEnd().endUserInterface(); }
