// The setup wizard: component, then country and language runtime, or the runtime alone; each
// confirmed choice installed at once.
#pragma once

#include "controller/run.h"

namespace zeq {

// Returns when the user leaves the component window.
void run_setup_wizard(Run& run);

}  // namespace zeq
