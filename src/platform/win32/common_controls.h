// The common controls library, loaded from the system folder only once the library search is
// restricted: imported at start-up, it would load its own dependencies (uxtheme.dll and the
// like) from the folder of setup.exe, that is from the CD, before any code of ours runs.
#pragma once

#include <windows.h>

namespace zeq::win32 {

// Registers the given control classes (ICC_* flags); false when the library is unavailable.
bool initialize_common_controls(DWORD classes);

}  // namespace zeq::win32
