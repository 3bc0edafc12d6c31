// The installer's entry point: the phases of a run in their fixed order. Never returns: every
// run ends through the end-the-run primitive with the return code.
#pragma once

#include "controller/run.h"

namespace zeq {

[[noreturn]] void run_installer(Run& run);

}  // namespace zeq
