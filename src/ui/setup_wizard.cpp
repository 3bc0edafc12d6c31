#include "ui/setup_wizard.h"

namespace zeq {

// Not built yet: returns at once, so the run goes on to its end.
void run_setup_wizard(Run&) {}

}  // namespace zeq
