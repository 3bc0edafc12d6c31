// The last stretch of an installation: the support files in the runtime folder, then, for the
// point of sale and the application, the edition's documents, the interface taken down, and the
// closing message or the suite's configuration batch.
#pragma once

#include "engine/engine_context.h"

namespace zeq {

// Returns for the runtime alone; otherwise the run ends inside.
void complete_installation(EngineContext& run);

}  // namespace zeq
