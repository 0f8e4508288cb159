#include "copy/copy_worker.h"
#include "filelist/filelist.h"
#include "run.h"
#include "state/run_report.h"
#include "settings/settings.h"
#include "state/shared_state.h"

namespace {
InstanceHandle programInstance;

// The clear prompt: Yes empties the target, No keeps it, Cancel ends the run.
MessageAnswer AskClearTarget() {
  std::string text = "Clear Target Directory:\n" + NameInText(TargetFolder);
  return ShowMessageBox(text.c_str(), "?!", kButtonsYesNoCancel, kIconQuestion, 1);
}

// Waits for a worker that may still be finishing its last file, tells what
// the run could not do and how it ended, then gives the list back.
int EndRun() {
  const bool copied = WorkerThread != nullptr;
  if (copied) {
    WaitForWorker(WorkerThread);
    WorkerThread = nullptr;
  }
  const std::string failures = RunFailures(), end = copied ? RunEndLine() : std::string();
  TellRunEnd(failures.empty() ? nullptr : failures.c_str(), copied ? end.c_str() : nullptr);
  ReleaseFileList();
  LetGoFolder(&HeldSource);
  LetGoFolder(&HeldTarget);
  return !failures.empty() ? kExitFilesNotCopied : copied && Report.stopped ? kExitStopped : 0;
}
}  // namespace

int RunProgram(InstanceHandle instance) {
  programInstance = instance;
  Report = RunReport{};
  ReadFolderSetting("SourcePath", SourceFolder, DefaultFolder());
  ReadFolderSetting("TargetPath", TargetFolder, DefaultFolder());

  if (!ChooseFolder(nullptr, "Auswahl Quell Verzeichnis ", SourceFolder, kSourceFolder)) return 0;
  WriteFolderSetting("SourcePath", SourceFolder);
  // The source is opened and read now, before the target is known; from here
  // on the run works on the folder it opened, whatever the path comes to
  // name. One that cannot be opened or read is told before anything in a
  // target is touched.
  if ((Report.sourceError = HoldFolder(SourceFolder, &HeldSource)) == kNoError) ScanSourceFolder(HeldSource);

  if (Report.sourceError == kNoError &&
      ChooseFolder(nullptr, "Auswahl Ziel Verzeichnis ", TargetFolder, kTargetFolder)) {
    WriteFolderSetting("TargetPath", TargetFolder);
    // Held before the question, so that Yes empties the folder it names. One
    // that cannot be opened (not there) is emptied of nothing and receives
    // nothing. A folder another run copies into is left to that run, before
    // anything in it is touched.
    if (HoldFolder(TargetFolder, &HeldTarget) == kNoError && LockFolderForRun(HeldTarget) == kFolderInUse) {
      Report.targetInUse = true;
      return EndRun();
    }
    MessageAnswer answer = AskClearTarget();
    if (answer == kAnswerYes) ClearTargetFolder();
    if (answer != kAnswerCancel) RunProgressDialog(programInstance);
  }
  return EndRun();
}
