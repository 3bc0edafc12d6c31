#include "registry/registry_file.h"

namespace zeq {

// Not built yet: no earlier installation is ever found and nothing is recorded.
void find_previous_installation(Run& run) { run.destination_folder.clear(); }
void register_installation(Run&) {}

}  // namespace zeq
