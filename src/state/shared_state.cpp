/*
 * Defines the shared state; both folders start unheld, with no worker thread.
 */
#include "shared_state.h"

char SourceFolder[kFolderSize];
char TargetFolder[kFolderSize];
HeldFolder HeldSource = {kNotHeld, {}, ""};
HeldFolder HeldTarget = {kNotHeld, {}, ""};
std::atomic<int32_t> CopyRunning{0};
rt::ThreadHandle WorkerThread = nullptr;
