// The two shared ActiveX controls: present and registered in the Windows system folder, a second
// registered copy in the ZEQEXE folder of the Windows drive, and the Visual Basic library in the
// runtime folder. No outcome of a copy or a registration is examined.
#pragma once

#include <string>

#include "engine/engine_context.h"

namespace zeq {

// Copies each control into the system folder only when it is not there yet, registers both, and
// copies "msvbvm50.dll" into the runtime folder every time.
void install_system_controls(EngineContext& run);
// Creates the ZEQEXE folder, copies both controls into it and registers those copies, every time.
void install_zeqexe_controls(EngineContext& run);

// The folders the controls go to, as the two steps name them: the system folder, and the
// ZEQEXE folder (the drive of Windows followed by "ZEQEXE" and the runtime).
std::string system_folder(const EngineContext& run);
std::string zeqexe_folder(const EngineContext& run);

}  // namespace zeq
