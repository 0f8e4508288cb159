// Hidden temporary files in a target folder: made anew under a unique name,
// locked while in use where the file system keeps locks, and left alone by
// other runs while they change (see RemoveLeftoverCopies).
#pragma once

#include "temporary_names.h"

// Makes a new temporary file "<prefix>..." in the folder (a descriptor) and
// writes its name into name; its descriptor (open for reading and writing),
// or -1 with errno set.
int MakeLockedTemporary(int folder, const char* prefix, char name[kTemporaryNameSize]);

// Notes a temporary copy in the folder until it is named or removed, so that
// a signal that ends the program removes it (DiscardCopyInProgress); answers
// the note, for ForgetTemporary. The copy in hand and those waiting for their
// flush are noted, never more than kNotedTemporaries.
int NoteTemporary(int folder, const char* name);
void ForgetTemporary(int note);
constexpr int kNotedTemporaries = 2 * 4096 + 1;
// Removes every temporary copy noted; safe inside a signal handler on
// another thread than the one that copies.
void DiscardCopyInProgress();
