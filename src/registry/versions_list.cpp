#include "registry/versions_list.h"

namespace zeq {

// Not built yet: entered only when an earlier installation was found, which cannot happen yet.
void show_versions_list(Run&) {}

}  // namespace zeq
