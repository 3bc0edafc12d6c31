#include "engine/install_procedure.h"

namespace zeq {

// Not built yet: entered by the main flow and the wizard, does nothing.
void run_install_procedure(Run&) {}

}  // namespace zeq
