// What is installed in the platform (see installed.h).
#include "platform/installed.h"

namespace {
// Not a unit's: it is filled before the first unit starts and emptied after
// the last one ends.
Installed all;
}  // namespace

Installed& installed() { return all; }
