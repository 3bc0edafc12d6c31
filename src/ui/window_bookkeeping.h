// Which panel windows are open, and the one way of taking the whole interface down.
#pragma once

#include "ui/ui_context.h"

namespace zeq {

// Load panel, open window and show window, mark the window open, then reset its conversation
// block (the field data keeps its value).
void open_panel_window(UiContext& run, Panel panel);
// Closes the current window when its flag says it is open; otherwise no toolkit call.
void close_window(UiContext& run, Panel panel);
// Every open window selected and closed in the order PSETACT, PSETRUN, PSETPAI, PSETLNG, PSETUP,
// then toolkit end, whether or not any window was open.
void close_all_windows(UiContext& run);

}  // namespace zeq
