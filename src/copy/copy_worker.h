// The copy worker: the second thread, which copies the ordered files into the
// target folder under their sequence-and-date names.
#pragma once

#include <cstddef>

#include "filelist/filelist.h"

// The thread's body; the argument is the progress dialog's window.
void CopyWorker(void* dialog);

// Composes a copy's new name, "NNNNN_YYYY_MM_DD_hh_mm_" + name, the number
// with five digits, or as many as the run's largest number needs beyond
// 99,999 files; false where TargetFolder followed by it does not fit the
// buffer (nothing cut short is ever used).
bool ComposeTargetName(char* buffer, size_t size, unsigned sequence, PackedDateTime stamp, const char* name);
