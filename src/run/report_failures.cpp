/*
 * Builds the end-of-run text from the shared Report. RunFailures adds one line per shortfall,
 * always in the same fixed order, and returns an empty string when nothing fell short. AddFiles
 * writes a heading with at most kNamesInReport names under it and counts the rest. RunEndLine
 * picks one of four summary formats. Both read Report and FileCount, so they belong after the
 * worker has ended.
 */
#include <string>

#include "filelist/filelist.h"
#include "platform/text.h"
#include "run.h"
#include "state/run_report.h"

namespace {
// A newline goes only between lines, so the text never starts or ends with one: "" then "a" gives
// "a", and adding "b" gives "a\nb".
void AddLine(std::string* text, const std::string& line) {
  if (!text->empty()) *text += '\n';
  *text += line;
}

// "1 copy", "3 copies".
std::string Copies(size_t count) { return std::to_string(count) + (count == 1 ? " copy" : " copies"); }

// "1 file was", "3 files were": the count with its noun and verb.
std::string Files(unsigned count, const char* verb) {
  std::string text = std::to_string(count) + (count == 1 ? " file" : " files");
  // An empty verb leaves only the count and noun: Files(3, "") gives "3 files", for headings that
  // carry their own verb. Files(1, "not copied.") gives "1 file was not copied."
  if (verb[0] != '\0') text += count == 1 ? " was " : " were ";
  return text + verb;
}

// A heading and the files under it, one a line with its reason; where the
// box holds only so many, the rest are counted.
void AddFiles(std::string* text, const std::string& heading, const std::vector<FileFailure>& files) {
  AddLine(text, heading);
  // shown is the smaller of the list's size and kNamesInReport.
  size_t shown = files.size() < kNamesInReport ? files.size() : kNamesInReport;
  for (size_t i = 0; i < shown; i++) AddLine(text, NameInText(files[i].name.c_str()) + ": " + files[i].reason);
  // Names past the limit are only counted; this line appears only when at least one name was left
  // out.
  if (files.size() > shown) AddLine(text, "... and " + std::to_string(files.size() - shown) + " more");
}
}  // namespace

// Lines come in the order of the checks below. A maintainer who adds a check decides where its
// line falls in the box.
std::string RunFailures() {
  std::string text;
  if (Report.targetInUse) AddLine(&text, "Another run is copying into this folder.");
  if (Report.sourceError != kNoError)
    AddLine(&text, "The source folder could not be read: " + Reason(Report.sourceError));
  const char* notEmptied = "The target folder was not emptied: ";
  // clearing holds one value, so at most one of these four "not emptied" lines appears.
  if (Report.clearing == kClearSkippedSameFolder) AddLine(&text, std::string(notEmptied) + "it is the source folder.");
  if (Report.clearing == kClearSkippedCannotTell)
    AddLine(&text, std::string(notEmptied) + "it could not be told apart from the source folder.");
  if (Report.clearing == kClearSkippedNotWritable)
    AddLine(&text, std::string(notEmptied) + "it cannot be written to: " + Reason(Report.clearError) + ".");
  if (Report.clearing == kClearFailed) AddLine(&text, std::string(notEmptied) + Reason(Report.clearError) + ".");
  if (Report.keptInTarget > 0)
    AddLine(&text, Files(Report.keptInTarget, "kept in the target folder: ") +
                       (Report.keptInTarget == 1 ? "it is or may be a file" : "they are or may be files") +
                       " of the source folder.");
  if (!Report.deleteFailures.empty())
    AddFiles(&text, Files(static_cast<unsigned>(Report.deleteFailures.size()), "") +
                        " could not be deleted from the target folder:", Report.deleteFailures);
  if (Report.gone != kNoFolderGone)
    AddLine(&text, std::string(Report.gone == kSourceGone ? "The source" : "The target") + " folder is gone: " +
                       Files(Report.leftUncopied, "not copied."));
  if (!Report.copyFailures.empty())
    AddFiles(&text, std::to_string(Report.copyFailures.size()) + " of " +
                        std::to_string(static_cast<unsigned>(FileCount) + Report.unlisted) +
                        " files could not be copied:", Report.copyFailures);
  if (!Report.unverified.empty())
    AddFiles(&text, Copies(Report.unverified.size()) + " could not be verified on the disk:", Report.unverified);
  if (!Report.timeLost.empty())
    AddFiles(&text, Copies(Report.timeLost.size()) + " did not keep the last write time of the source:",
             Report.timeLost);
  if (Report.checkSkipped) AddLine(&text, "The copies were not verified: there was no memory to check them.");
  if (Report.flushError != kNoError)
    AddLine(&text, "The copies could not all be written to the disk: " + Reason(Report.flushError));
  return text;
}

// How the run ended, counting what stands in the target: stopped by the
// person, cut short by a folder that went away, or done; then the copies,
// and how many of them were read back from the disk the same as the source.
std::string RunEndLine() {
  const unsigned total = static_cast<unsigned>(FileCount) + Report.unlisted;
  // A stop outranks a gone folder: a run both stopped and cut short reads "Stopped".
  const char* how = Report.stopped ? "Stopped" : Report.gone != kNoFolderGone ? "Interrupted" : "Done";
  std::string there;
  // The "already there" note is used only by the two formats that report verification.
  if (Report.kept > 0) there = " (" + std::to_string(Report.kept) + (Report.kept == 1 ? " was" : " were") +
                               " already there)";
  char line[200];
  // With a flush error or no copies, nothing is claimed about verification. For example, 498
  // copied and 495 verified gives "Done: 498 of 500 files copied, 495 verified on the disk."
  if (Report.flushError != kNoError || Report.copied == 0)
    FormatText(line, sizeof line, "%s: %u of %u files copied.", how, Report.copied, total);
  else if (Report.checkSkipped)
    FormatText(line, sizeof line, "%s: %u of %u files copied, none verified.", how, Report.copied, total);
  else if (Report.verified == Report.copied)
    FormatText(line, sizeof line, "%s: %u of %u files copied and verified on the disk%s.", how, Report.copied, total,
               there.c_str());
  else
    FormatText(line, sizeof line, "%s: %u of %u files copied, %u verified on the disk%s.", how, Report.copied, total,
               Report.verified, there.c_str());
  return line;
}
