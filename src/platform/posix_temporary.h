// Hidden temporary files in a target folder: made anew under a unique name,
// locked while in use where the file system keeps locks, and left alone by
// other runs while they change (see RemoveLeftoverCopies).
#pragma once

#include "temporary_names.h"

// Makes a new temporary file "<prefix>..." in the folder (a descriptor) and
// writes its name into name; its descriptor (open for reading and writing),
// or -1 with errno set.
int MakeLockedTemporary(int folder, const char* prefix, char name[kTemporaryNameSize]);

// The named temporary file of the copy in hand, in the folder (name nullptr:
// none), which DiscardCopyInProgress removes.
void SetCopyInProgress(int folder, const char* name);
// Removes the unfinished copy in hand, if any; safe inside a signal handler
// on another thread than the one that copies.
void DiscardCopyInProgress();
