// The installer's message boxes: answered only by keys pressed while they are up.
#pragma once

#include <windows.h>

namespace zeq::win32 {

// MessageBoxW, except that keys typed before the box showed (still in the queue) are dropped,
// and a key held down since before does not answer it by its repeats: the Enter that confirmed
// the window before, or one pressed while the installer worked, is not the user's answer to a
// box that was not there yet. A key pressed afresh while the box is up answers it as ever.
int message_box(HWND owner, const wchar_t* text, const wchar_t* title, UINT style);

}  // namespace zeq::win32
