/*
 * Copies test files for the program while letting a test hold each copy at a gate, count the
 * copies begun and ended, and record which folders were opened by which dialog. One mutex guards
 * all this state, and the condition variable wakes held copies whenever Let or LetAll changes the
 * gate. BeginCopies must come before CopyWholeFile, since it sets the target folder and the
 * callbacks that report the bytes written and each copy made.
 */
#include "gated_copy.h"

#include <condition_variable>
#include <mutex>

#include "platform/os.h"
#include "test_files.h"
#include "ui/ui.h"

namespace {
std::mutex mutex;
std::condition_variable changed;
// While true, each copy waits for a permit from allowed; once false, copies pass freely.
bool closed = false;
int allowed = 0;
int begun = 0;
int ended = 0;
std::vector<std::string> opened;
WindowHandle openedBy = nullptr;
}  // namespace

namespace gate {

void Reset(bool close) {
  std::lock_guard<std::mutex> guard(mutex);
  closed = close;
  allowed = begun = ended = 0;
  opened.clear();
}

void Let(int count) {
  std::lock_guard<std::mutex> guard(mutex);
  allowed += count;
  changed.notify_all();
}

void LetAll() {
  std::lock_guard<std::mutex> guard(mutex);
  closed = false;
  changed.notify_all();
}

int Begun() {
  std::lock_guard<std::mutex> guard(mutex);
  return begun;
}

int Ended() {
  std::lock_guard<std::mutex> guard(mutex);
  return ended;
}

std::vector<std::string> Opened() {
  std::lock_guard<std::mutex> guard(mutex);
  return opened;
}

void* OpenedBy() {
  std::lock_guard<std::mutex> guard(mutex);
  return openedBy;
}

}  // namespace gate

namespace {
HeldFolder copiesTo;
CopyCalls calls;
}  // namespace

void BeginCopies(const HeldFolder& folder, const CopyCalls& given) {
  copiesTo = folder;
  calls = given;
}

FileError CopyWholeFile(const HeldFolder& from, const char* name, const char* newName, unsigned sequence) {
  const std::string source = std::string(from.path) + name, target = std::string(copiesTo.path) + newName;
  {
    std::unique_lock<std::mutex> lock(mutex);
    begun++;
    changed.wait(lock, [] { return !closed || allowed > 0; });
    // Permits are spent only while the gate is closed: after Reset(true) and Let(1), the first
    // copy passes and leaves allowed at 0, and the second waits.
    if (closed) allowed--;
  }
  bool ok = testfs::Exists(source);
  if (ok) testfs::WriteFile(target, testfs::ReadFile(source));
  if (ok) calls.written(testfs::ReadFile(source).size());
  // No number: nothing to read back.
  if (ok) calls.named(CopyMade{sequence, name, kNoError, 0, 0});
  std::lock_guard<std::mutex> guard(mutex);
  ended++;
  return ok ? kNoError : 2;  // no such file, in the numbers of both platforms
}

FileError FinishCopies() { return kNoError; }
FileError VerifyCopy(const HeldFolder&, const char*, uint64_t, uint64_t, bool, const std::function<void(uint64_t)>&) {
  return kNoError;
}
FileError ReadChecksum(const HeldFolder&, const char*, uint64_t*) { return 2; }  // nothing is kept

void OpenFolderInBrowser(WindowHandle dialog, const char* folder) {
  std::lock_guard<std::mutex> guard(mutex);
  opened.push_back(folder);
  openedBy = dialog;
}
