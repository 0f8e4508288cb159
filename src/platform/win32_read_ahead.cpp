// Reading the source ahead of the copy: not done on Windows, where the
// system's cache manager reads ahead on its own and the copy's order has not
// been measured; the copy reads each file as it comes.
#include "os.h"

void ReadAheadFolder(const HeldFolder&, bool (*)()) {}

// The check reads every copy unbuffered: nothing needs to leave memory first.
DroppedCopies DropCopies(const HeldFolder&, bool (*)()) { return DroppedCopies{}; }
bool IsFileInMemory(const HeldFolder&, const char*) { return true; }
