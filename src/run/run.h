// The whole run of the program, from the folder choice to the end of the copy.
#pragma once

#include "platform/os.h"
#include "ui/ui.h"

// The program's exit codes beyond the fatal errors of the list (1 to 5).
constexpr int kExitFilesNotCopied = 6;  // the run ended, but not all was done (files left out, target kept)
constexpr int kExitNoUserInterface = 7;  // neither a display nor a terminal to ask on
constexpr int kExitDisplayLost = 8;      // the connection to the display broke off (Linux)
constexpr int kExitStopped = 9;          // the copy was stopped ("Really Stop?!" answered Yes)
constexpr int kExitUsage = 64;           // an argument the program does not take (Linux)
constexpr int kExitOutputFailed = 74;    // the answer to --help or --version could not be written

// The program's entry: one run on the main thread; returns when it is over,
// with 0, kExitFilesNotCopied after a run that told what it left undone, or
// kExitStopped after a stop that left nothing else to tell.
int RunProgram(InstanceHandle instance);
// Deletes the held target folder's ordinary files (not the folder, its
// subfolders, or hidden, system and read-only files), unless the target is
// or may be the source folder; never a file that is or may be a listed file.
// What it could not do goes into the run's report.
void ClearTargetFolder();

// Whether two held folders are one: the same, different, or cannot tell;
// probeError says why no probe could be made in the target, where none was.
enum FolderRelation { kSameFolder, kOtherFolder, kCannotTell };
FolderRelation CompareFolders(const HeldFolder& source, const HeldFolder& target, FileError* probeError);

// What the run could not do as asked (see run_report.h), in the lines of one
// error box; empty where nothing fell short.
std::string RunFailures();
// How a run that reached its copy ended, in one line ("Done: 498 of 500
// files copied and verified on the disk.").
std::string RunEndLine();
