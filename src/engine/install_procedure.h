// The install procedure: runtime folder, shared controls, runtime archives, the destination
// folder, the registry entry, the component archives and the completion.
#pragma once

#include <string_view>

#include "engine/engine_context.h"

namespace zeq {

// Returns only when the user cancelled in the folder dialog, gave up after the missing-folder
// question, or the runtime alone was installed; otherwise the run ends inside.
void run_install_procedure(EngineContext& run);

// "c:\zeqexerm" for the runtime "rm", otherwise "c:\zeqexemf".
std::string_view runtime_folder(const EngineContext& run);

}  // namespace zeq
