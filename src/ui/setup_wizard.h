// The setup wizard: component, then country and language runtime, or the runtime alone; each
// confirmed choice installed at once.
#pragma once

#include <functional>

#include "ui/ui_context.h"

namespace zeq {

// Returns when the user leaves the component window. `install` is what a confirmed choice runs:
// the install procedure, which returns when the installation did not end the run.
void run_setup_wizard(UiContext& run, const std::function<void()>& install);

}  // namespace zeq
