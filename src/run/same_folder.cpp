// Whether the target folder is the source folder under another path. The
// same volume and number say so for the same file system; a share or a view
// of a folder may number its files on its own, but shows the same files: a
// probe made in the target shows up in the source. Only a probe that was
// made, shows in the target and is positively absent from the source makes
// two folders different; anything else cannot tell.
#include "platform/os.h"
#include "run.h"

FolderRelation CompareFolders(const HeldFolder& source, const HeldFolder& target, FileError* probeError) {
  *probeError = kNoError;
  if (source.handle == kNotHeld || target.handle == kNotHeld) return kCannotTell;
  if (IsSameFile(source.identity, target.identity)) return kSameFolder;
  ProbeFile probe;
  *probeError = MakeProbeFile(target, &probe);
  const bool made = *probeError == kNoError;
  PathState seen = probe.name[0] != '\0' ? LookUpEntry(source, probe.name) : kPathUnknown;
  PathState shown = made ? LookUpEntry(target, probe.name) : kPathUnknown;
  // A view that hides such names cannot show or remove the probe it made:
  // it is removed where it showed up.
  FileIdentity inSource;
  if ((!made || !RemoveProbeFile(target, &probe)) && seen == kPathFound &&
      ReadEntryIdentity(source, probe.name, &inSource) == kNoError)
    DeleteEntry(source, probe.name, inSource);
  if (seen == kPathFound) return kSameFolder;
  return seen == kPathMissing && shown == kPathFound ? kOtherFolder : kCannotTell;
}
