// The runtime and the application files come on the CD as archives, each extracted by the outside
// module ZEQUNZIP. A failed extraction takes the interface down and ends the run.
#pragma once

#include <string>
#include <vector>

#include "engine/engine_context.h"

namespace zeq {

// Extracts the archive named in the request into its target folder; returns only when the module
// did not report "ERR".
void extract_archive(EngineContext& run);
// The archives of the chosen runtime into "c:\": the ".ex@" archive first unless the runtime is
// "rm", then the ".co@" archive.
void extract_runtime_archives(EngineContext& run);
// The archives of the chosen component from the version source folder into the target folder
// already in the request: eight for the point of sale, four otherwise.
void extract_component_archives(EngineContext& run);
// Every archive the install procedure will extract for the install choices, in order and named
// as the requests will name them: the runtime's, then (unless the component is "run") the
// component's from the version source folder, which must be built already.
std::vector<std::string> planned_archives(EngineContext& run);

}  // namespace zeq
