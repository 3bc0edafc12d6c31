// The start-up environment: where the CD is, whether it is really there, the CD folder made
// current, the toolkit's configuration variables, and the Windows system folder.
#pragma once

#include "controller/run.h"

namespace zeq {

// Ends the run with the CD error when no drive holds the installation CD.
void prepare_startup_environment(Run& run);

}  // namespace zeq
