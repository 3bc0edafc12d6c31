// Screen scaling shared by the installer's windows: one grid unit is one pixel at 96 dpi.
#pragma once

#include <windows.h>

namespace zeq::win32 {

// The dpi of the monitor the window is on (the system's when there is no window or the system
// is older than per-monitor scaling).
int dpi_for(HWND window);
int scale_for_dpi(int value, int dpi);
// The system's message font, sized for the dpi; the caller deletes it.
HFONT message_font(int dpi);

}  // namespace zeq::win32
