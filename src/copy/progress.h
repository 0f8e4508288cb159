// What every progress dialog does alike, whatever draws it: the bar's bounds,
// the start of the copy worker half a second after the dialog opens, the
// question before a running copy is stopped, and the line beside the caption.
#pragma once

#include <cstdint>
#include <string>

#include "ui/ui.h"

// How long the dialog shows before the worker starts.
constexpr unsigned kWorkerStartMilliseconds = 500;

// The bar's two high bounds. The dialog opens on 0 … count, so that nothing
// shows as full before a file is copied; the worker then sets 0 … count - 1,
// where the last file's position fills the bar. Each is taken to 16 bits
// while that holds it (an empty list's worker bound is 65535), the true
// bound beyond 65536 files.
unsigned OpeningBarHigh(int32_t count);
unsigned CopyBarHigh(int32_t count);

// Sets CopyRunning and starts the copy worker for the dialog, its thread
// recorded in WorkerThread.
void StartCopyWorker(WindowHandle dialog);
// Cancel, Escape, Enter, the close box and the worker's end all arrive here:
// while the copy runs, "Really Stop?!" is asked first. True when the dialog
// is to end (CopyRunning is then 0).
bool MayEndDialog();

// How long the run waits for the worker, once the dialog has ended, before
// it says why it waits.
constexpr unsigned kStopMessageMilliseconds = 300;
// Waits for the worker once the dialog has ended: after a stop it still
// finishes the file in hand and puts the copies on the disk. Where that
// takes longer than a moment, message(true) puts up the front end's word of
// it, and is called again every few milliseconds until the worker has ended
// (a window goes on being drawn); then message(false) takes it down.
void WaitForWorkerTelling(rt::ThreadHandle worker, void (*message)(bool up));

// How much of the whole is done and about how long is left, counted in
// bytes ("1.2 GB of 4.0 GB, about 3 min left"); the time only once a second
// has passed, so that it is worth something.
std::string ProgressNote(uint64_t done, uint64_t total, double seconds);
