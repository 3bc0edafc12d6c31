// Screen scaling shared by the installer's windows: one grid unit is one pixel at 96 dpi.
#pragma once

#include <windows.h>

namespace zeq::win32 {

// WM_DPICHANGED: sent from Windows 8.1 on when a window moves to a monitor of another dpi, never
// before; the XP headers the build uses do not name it.
constexpr UINT dpi_changed_message = 0x02E0;

// The dpi of the monitor the window is on (the system's when there is no window or the system
// is older than per-monitor scaling).
int dpi_for(HWND window);
int scale_for_dpi(int value, int dpi);
// The system's message font, sized for the dpi; the caller deletes it.
HFONT message_font(int dpi);

}  // namespace zeq::win32
