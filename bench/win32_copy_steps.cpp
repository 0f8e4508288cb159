// What the Windows copy costs per file, step by step: the system's CopyFileA,
// the yardstick of CopyFileA with each copy flushed (FlushFileBuffers), the
// skeleton of the program's copy (the system copies into a temporary name,
// the copy is flushed and then named, written through), the program's own
// CopyWholeFile, and the program's copy phase as a run has it: the copy
// worker behind the real progress dialog, from the dialog's opening to its
// first "Verify File No" caption. The copies' check (VerifyCopy, unbuffered)
// is timed on its own. The ways take turns, round after round, each into a
// new folder.
//   tavro_copy_steps.exe SOURCE\ WORK\ [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "copy/copy_worker.h"
#include "copy/progress.h"
#include "filelist/filelist.h"
#include "median.h"
#include "platform/os.h"
#include "state/run_report.h"
#include "state/shared_state.h"
#include "ui/ui.h"

namespace {
enum Way { kCopyFile, kCopyFileFlushed, kSkeleton, kProgram, kWorker, kCheck, kWays };
const char* const kWhat[kWays] = {
    "CopyFileA",
    "CopyFileA, each copy flushed",
    "system copy into a temporary, flushed, named",
    "the program's CopyWholeFile",
    "the copy phase: worker and progress dialog",
    "the program's check of a copy (VerifyCopy)",
};

bool Flush(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool flushed = FlushFileBuffers(file) != 0;
  return CloseHandle(file) && flushed;
}

bool Skeleton(const std::string& source, const std::string& folder, const std::string& name) {
  const std::string temporary = folder + ".copy-temporary", target = folder + name;
  return CopyFileExA(source.c_str(), temporary.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS) &&
         Flush(temporary) && MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
}

// What the program's copy left for its check.
struct Tally {
  uint64_t checksum, number;
};

struct Copies {
  const std::string& source;
  const std::vector<std::string>& names;
  std::string folder;
  HeldFolder from, to;
  std::vector<Tally> made;
  Way way;
};

// One way over all files; false at the first failure, told.
bool CopyAll(Copies& copies) {
  const std::string& folder = copies.folder;
  unsigned sequence = 0;
  if (copies.way == kProgram)
    BeginCopies(copies.to, CopyCalls{[](const FileIdentity&, const char*) { return kNoError; },
                                     [&](const CopyMade& made) { copies.made[made.sequence] = {made.checksum, made.number}; },
                                     [](uint64_t) {}});
  for (const std::string& name : copies.names) {
    Tally& tally = copies.made[sequence];
    // Each copy takes a name of the program's length, so that every way
    // makes a folder of names as long as the program's.
    char copyName[300];
    snprintf(copyName, sizeof copyName, "%05u_2026_12_13_10_30_%s", sequence, name.c_str());
    const std::string from = copies.source + name, to = folder + copyName;
    bool done = false;
    switch (copies.way) {
      case kCopyFile:
        done = CopyFileA(from.c_str(), to.c_str(), TRUE);
        break;
      case kCopyFileFlushed:
        done = CopyFileA(from.c_str(), to.c_str(), TRUE) && Flush(to);
        break;
      case kSkeleton:
        done = Skeleton(from, folder, copyName);
        break;
      case kProgram:
        done = CopyWholeFile(copies.from, name.c_str(), copyName, sequence) == kNoError;
        break;
      case kCheck:
        done = VerifyCopy(copies.to, copyName, tally.checksum, tally.number, false, [](uint64_t) {}) == kNoError;
        break;
      case kWorker:
      case kWays:
        break;
    }
    if (!done) {
      fprintf(stderr, "%s: %s failed (%lu)\n", kWhat[copies.way], name.c_str(), GetLastError());
      return false;
    }
    sequence++;
  }
  return true;
}

// The copy phase: the folders held and the source listed as a run has them
// after Yes at the clear prompt over an empty target, then the progress
// dialog, whose worker copies; timed from the dialog's opening to its first
// "Verify File No" caption, where the check is stopped.
std::chrono::steady_clock::time_point phaseStart, phaseEnd;

LRESULT CALLBACK WatchCaptions(int code, WPARAM sent, LPARAM data) {
  const CWPSTRUCT* message = reinterpret_cast<const CWPSTRUCT*>(data);
  if (code == HC_ACTION && message->message == WM_SETTEXT && phaseEnd == phaseStart && message->lParam != 0 &&
      strncmp(reinterpret_cast<const char*>(message->lParam), "Verify File No", 14) == 0) {
    phaseEnd = std::chrono::steady_clock::now();
    CopyRunning = 0;
  }
  return CallNextHookEx(nullptr, code, sent, data);
}

bool CopyPhase(Copies& copies) {
  snprintf(SourceFolder, kFolderSize, "%s", copies.source.c_str());
  snprintf(TargetFolder, kFolderSize, "%s", copies.folder.c_str());
  Report = RunReport{};
  Report.clearing = kClearDone;
  if (HoldFolder(SourceFolder, &HeldSource) != kNoError || HoldFolder(TargetFolder, &HeldTarget) != kNoError)
    return false;
  ScanSourceFolder(HeldSource);
  HHOOK watch = SetWindowsHookExA(WH_CALLWNDPROC, WatchCaptions, nullptr, GetCurrentThreadId());
  phaseStart = phaseEnd = std::chrono::steady_clock::now();
  RunProgressDialog(GetModuleHandleA(nullptr));
  UnhookWindowsHookEx(watch);
  rt::WaitForThread(WorkerThread);
  WorkerThread = nullptr;
  const bool done = phaseEnd != phaseStart && Report.copied == static_cast<unsigned>(copies.names.size());
  ReleaseFileList();
  LetGoFolder(&HeldSource);
  LetGoFolder(&HeldTarget);
  return done;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

void RemoveFolder(const std::string& folder) {
  for (const std::string& name : Names(folder)) DeleteFileA((folder + name).c_str());
  RemoveDirectoryA(folder.c_str());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s SOURCE\\ WORK\\ [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string source = argv[1], work = argv[2];
  const int rounds = argc > 3 ? atoi(argv[3]) : 5;
  const std::vector<std::string> names = Names(source);
  if (names.empty() || !CreateDirectoryA(work.c_str(), nullptr)) return 1;
  std::vector<std::vector<double>> times(kWays);
  for (int round = 0; round < rounds; round++) {
    // Each round starts with another way, so that none is always first; the
    // check reads the copies the program made in this round.
    for (int turn = 0; turn < kWays - 1; turn++) {
      const Way way = static_cast<Way>((turn + round) % (kWays - 1));
      const std::string folder = work + std::to_string(way) + "\\";
      const HeldFolder none = {kNotHeld, {}, ""};
      Copies copies = {source, names, folder, none, none, std::vector<Tally>(names.size()), way};
      if (!CreateDirectoryA(folder.c_str(), nullptr) || HoldFolder(source.c_str(), &copies.from) != kNoError ||
          HoldFolder(folder.c_str(), &copies.to) != kNoError)
        return 1;
      auto start = std::chrono::steady_clock::now();
      if (!(way == kWorker ? CopyPhase(copies) : CopyAll(copies))) return 1;
      std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
      if (way == kWorker) took = phaseEnd - phaseStart;
      times[way].push_back(took.count() / static_cast<double>(names.size()));
      if (way == kProgram) {
        copies.way = kCheck;
        start = std::chrono::steady_clock::now();
        if (!CopyAll(copies)) return 1;
        took = std::chrono::steady_clock::now() - start;
        times[kCheck].push_back(took.count() / static_cast<double>(names.size()));
      }
      LetGoFolder(&copies.from);
      LetGoFolder(&copies.to);
    }
    for (int way = 0; way < kWays - 1; way++) RemoveFolder(work + std::to_string(way) + "\\");
  }
  RemoveDirectoryA(work.c_str());
  printf("%zu files, %d rounds: microseconds per file, median (smallest-largest); against the yardstick and the "
         "skeleton\n", names.size(), rounds);
  printf("(the copy phase counts the half second before the worker starts: %.0f us a file)\n",
         1e6 * kWorkerStartMilliseconds / 1000.0 / static_cast<double>(names.size()));
  const double yardstick = Median(times[kCopyFileFlushed]), skeleton = Median(times[kSkeleton]);
  for (int way = 0; way < kWays; way++) {
    const double median = Median(times[way]);
    printf("%-46s %9.1f (%.1f-%.1f) %6.2f %6.2f\n", kWhat[way], median,
           *std::min_element(times[way].begin(), times[way].end()),
           *std::max_element(times[way].begin(), times[way].end()), median / yardstick, median / skeleton);
  }
  // On a shared machine the load changes from round to round: each round's
  // copy phase against the skeleton of the same round.
  std::vector<double> ratios;
  for (int round = 0; round < rounds; round++) ratios.push_back(times[kWorker][round] / times[kSkeleton][round]);
  printf("the copy phase against the skeleton of its round: %.2f (%.2f-%.2f):", Median(ratios),
         *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  for (double ratio : ratios) printf(" %.2f", ratio);
  printf("\n");
  return 0;
}

// The run's end opens no file browser here.
void OpenFolderInBrowser(WindowHandle, const char*) {}
