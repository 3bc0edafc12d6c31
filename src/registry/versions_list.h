// The list of installed versions in the main window PSETUP.
#pragma once

#include "controller/run.h"

namespace zeq {

// Returns with PSETUP's key code the close code, F3, Ctrl+C, Ctrl+O or F2.
void show_versions_list(Run& run);

}  // namespace zeq
