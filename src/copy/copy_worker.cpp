#include "copy_worker.h"

#include <chrono>
#include <cstring>

#include "filelist/list_walk.h"
#include "platform/text.h"
#include "progress.h"
#include "state/run_report.h"
#include "state/shared_state.h"
#include "ui/ui.h"

namespace {
bool KeepCopying() { return CopyRunning == 1; }

// A source that changes while it is copied has no copy that is either version
// of it: it is copied again, this many times at most, then told.
constexpr int kCopyTries = 3;
// The copy takes the files in date order, which on a disk is a random one:
// where they have left memory, the source is read ahead in its disk order
// first. It is looked at before the first copy and every kLookEvery files,
// and read ahead at most once a quarter of the list, so a source larger than
// memory is not read over and over.
constexpr unsigned kLookEvery = 1024;

// The bytes of the phase in hand, told beside the caption a few times a
// second, also within a large file.
class ByteNote {
 public:
  void Start(WindowHandle dialog, uint64_t total) {
    dialog_ = dialog;
    done_ = 0;
    total_ = total;
    start_ = Clock::now();
    last_ = Clock::time_point{};
  }
  void Add(uint64_t bytes) {
    done_ += bytes;
    const Clock::time_point now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    SetProgressNote(dialog_, ProgressNote(done_, total_ < done_ ? done_ : total_, seconds).c_str());
  }
  // Bytes of the whole that need no copy.
  void Leave(uint64_t bytes) { total_ -= bytes < total_ ? bytes : total_; }
  uint64_t done() const { return done_; }

 private:
  using Clock = std::chrono::steady_clock;
  WindowHandle dialog_ = nullptr;
  uint64_t done_ = 0, total_ = 0;
  Clock::time_point start_, last_;
};

// What each copy left for the check: its source's checksum and the copy's
// file number; 0 where there is nothing to check, as for a copy that was
// there already and read back from the disk when the run came to it.
struct Tally {
  uint64_t checksum, number;
};

// One run of the worker: the copy of every listed file in date order, then
// the check of every copy from the disk.
class CopyPass {
 public:
  CopyPass(WindowHandle dialog, Tally* made) : dialog_(dialog), made_(made) {}

  void CopyFiles();
  void CheckCopies();
  // A copy's end, told by the copy once it stands under its name or could not.
  void Named(const CopyMade& copy);
  void Written(uint64_t bytes) { note_.Add(bytes); }
  // Once the copy has ended: how many listed files it did not copy, neither
  // told one by one nor copied (those a folder gone away left).
  unsigned Left() const { return static_cast<unsigned>(FileCount) - Report.copied - notCopied_; }

 private:
  void ShowFile(const char* what, unsigned index, unsigned count);
  void KeepSourceAhead(unsigned sequence, const char* name);
  FileError CopyOne(unsigned sequence, const char* name, const char* newName);
  bool KeepWholeCopy(const char* name, const char* newName);

  WindowHandle dialog_;
  Tally* made_;  // nullptr: no memory to keep them, and nothing is checked
  ByteNote note_;
  unsigned nextReadAhead_ = 0;
  unsigned notCopied_ = 0;  // listed files told as not copied
  // What dropping the target's files did, once a second run came to a copy
  // that may be kept.
  DroppedCopies dropped_;
  bool targetDropped_ = false;
};

void CopyPass::ShowFile(const char* what, unsigned index, unsigned count) {
  SetProgressPosition(dialog_, index);
  char caption[300];
  FormatText(caption, sizeof caption, "%s File No: %u of %u", what, index + 1, count);
  SetDialogCaption(dialog_, caption);
}

void CopyPass::KeepSourceAhead(unsigned sequence, const char* name) {
  if (sequence % kLookEvery != 0 || sequence < nextReadAhead_ || IsFileInMemory(HeldSource, name)) return;
  ReadAheadFolder(HeldSource, KeepCopying);
  nextReadAhead_ = sequence + static_cast<unsigned>(FileCount) / 4;
}

FileError CopyPass::CopyOne(unsigned sequence, const char* name, const char* newName) {
  KeepSourceAhead(sequence, name);
  FileError error = kSourceChanged;
  for (int tries = 0; error == kSourceChanged && tries < kCopyTries; tries++)
    error = CopyWholeFile(HeldSource, name, newName, sequence);
  return error;
}

// After No at the clear prompt, a copy that stands under the file's new name
// already, an ordinary file of the source's size and last write time (to the
// two seconds of a FAT card), is kept where it reads back from the disk the
// same as the source now reads: it is not written again. One that differs
// is removed by the check, and copied anew; a file that is or may be a
// listed file is never taken for a copy.
bool CopyPass::KeepWholeCopy(const char* name, const char* newName) {
  FileIdentity source, copy;
  uint64_t checksum = 0;
  if (ReadEntryIdentity(HeldSource, name, &source) != kNoError ||
      ReadEntryIdentity(HeldTarget, newName, &copy) != kNoError || copy.size != source.size)
    return false;
  const FileTime apart = copy.write > source.write ? copy.write - source.write : source.write - copy.write;
  if (apart > kFileTimeDay / 43200 || CheckAgainstListedFiles(copy, newName) != kNoError ||
      ReadChecksum(HeldSource, name, &checksum) != kNoError)
    return false;
  // The target's files are read from the disk in the order they lie on it,
  // as the check reads them.
  if (!targetDropped_) {
    dropped_ = DropCopies(HeldTarget, KeepCopying);
    targetDropped_ = true;
  }
  if (VerifyCopy(HeldTarget, newName, checksum, copy.number, dropped_.LeftMemory(copy.number), [](uint64_t) {}) !=
      kNoError)
    return false;
  Report.copied++;
  Report.kept++;
  Report.verified++;
  note_.Leave(source.size);
  return true;
}

// The copy of every listed file in date order, until the end or a stop.
void CopyPass::CopyFiles() {
  note_.Start(dialog_, ListedBytes);
  const bool keepWhole = Report.clearing == kClearNotAsked;  // No at the clear prompt
  unsigned sequence = 0;
  ForEachListedFile([&](const FileEntry& entry, const char* name) {
    // The stop test comes before each file; a stop never interrupts a copy.
    if (CopyRunning != 1) return false;
    ShowFile("Copy", sequence, static_cast<unsigned>(FileCount));
    // The copies go into the folder that was chosen, or nowhere; a folder
    // that went away (a card pulled out) ends the copy rather than failing
    // each file left. Paths that do not fit their buffers are never cut
    // short: the file is not copied.
    char newName[300];
    FileError error = kNoError;
    if (CheckTargetBeforeCopy(HeldTarget) != kNoError)
      Report.gone = kTargetGone;
    else if (strlen(SourceFolder) + strlen(name) >= sizeof newName ||
             !ComposeTargetName(newName, sizeof newName, sequence, entry.stamp, name))
      error = kNameTooLong;
    else if (!keepWhole || !KeepWholeCopy(name, newName))
      error = CopyOne(sequence, name, newName);
    if (error == kFolderGone) Report.gone = kSourceGone;
    // A copy that failed as the target went away is one of the files left.
    else if (error != kNoError && CheckHeldFolder(HeldTarget) != kNoError) Report.gone = kTargetGone;
    if (Report.gone != kNoFolderGone) return false;
    if (error != kNoError) {
      RecordFailure(name, error);
      notCopied_++;
    }
    sequence++;
    return true;
  });
}

void CopyPass::Named(const CopyMade& copy) {
  if (copy.error == kNoError || copy.error == kWriteTimeLost) {
    Report.copied++;
    if (made_ != nullptr) made_[copy.sequence] = Tally{copy.checksum, copy.number};
    if (copy.error == kWriteTimeLost) RecordTimeLost(copy.name);
  } else if (Report.gone != kTargetGone) {
    // Copies that a target gone away could not take are among the files left.
    RecordFailure(copy.name, copy.error);
    notCopied_++;
  }
}

// Once every copy is on the disk, each is read back from it and compared
// with its source: a stick that writes over its own first files shows it only
// now. A copy that reads back different is removed, and told; one that could
// not be read back from the disk stands, and is told as not verified.
void CopyPass::CheckCopies() {
  const unsigned copies = Report.copied - Report.kept;
  SetProgressRange(dialog_, CopyBarHigh(static_cast<int32_t>(copies)));
  note_.Start(dialog_, note_.done());
  DroppedCopies dropped;
  unsigned sequence = 0, index = 0;
  ForEachListedFile([&](const FileEntry& entry, const char* name) {
    const Tally& copy = made_[sequence];
    char newName[300];
    const bool composed = ComposeTargetName(newName, sizeof newName, sequence++, entry.stamp, name);
    if (copy.number == 0 || !composed) return true;
    if (CopyRunning != 1) {
      Report.stopped = true;
      return false;
    }
    ShowFile("Verify", index++, copies);
    // The copies are read from the disk in the order they lie on it.
    if (index == 1) dropped = DropCopies(HeldTarget, KeepCopying);
    FileError error = VerifyCopy(HeldTarget, newName, copy.checksum, copy.number, dropped.LeftMemory(copy.number),
                                 [this](uint64_t bytes) { note_.Add(bytes); });
    if (error == kNoError) {
      Report.verified++;
    } else if (error == kCopyDiffers || error == kCopyNotRemoved) {
      // Not a copy of the file, whether it could be removed or not.
      Report.copied--;
      RecordFailure(name, error);
    } else {
      RecordUnverified(name, error);
      // A target gone from its path is read through the folder held: one
      // that answers no more (a stick pulled out) ends the check there.
      return Report.gone != kTargetGone;
    }
    return true;
  });
}
}  // namespace

void CopyWorker(void* dialog) {
  SetProgressRange(dialog, CopyBarHigh(FileCount));
  BlockHandle tallies = FileCount > 0 ? AllocBlock(static_cast<size_t>(FileCount) * sizeof(Tally)) : nullptr;
  Tally* made = tallies != nullptr ? static_cast<Tally*>(LockBlock(tallies)) : nullptr;
  CopyPass pass(dialog, made);
  BeginCopies(HeldTarget, CopyCalls{CheckAgainstListedFiles, [&](const CopyMade& copy) { pass.Named(copy); },
                                    [&](uint64_t bytes) { pass.Written(bytes); }});
  pass.CopyFiles();
  // Before the run says it is done, its copies are on the disk under their
  // names, also after a stop.
  if (FileCount > 0) SetProgressNote(dialog, "Writing the copies to the disk");
  Report.flushError = FinishCopies();
  if (Report.gone != kNoFolderGone) Report.leftUncopied = pass.Left();
  // A stop confirmed during the last file, or while the copies were put on
  // the disk, is a stop all the same: nothing is checked.
  Report.stopped = CopyRunning != 1;
  if (!Report.stopped && Report.copied > Report.kept) {
    if (made != nullptr) pass.CheckCopies();
    else Report.checkSkipped = true;
  }
  if (tallies != nullptr) {
    UnlockBlock(tallies);
    FreeBlock(tallies);  // not the list's memory: a block that cannot be given back is only lost
  }
  CopyRunning = 0;
  // A target gone from its path is not shown: the path leads elsewhere now.
  if (Report.gone != kTargetGone) OpenFolderInBrowser(dialog, TargetFolder);
  SendDialogCommand(dialog, kCommandCancel);
  rt::EndThread();
}
