#include "ui/window_bookkeeping.h"

#include <vector>

namespace zeq {

void open_panel_window(Run& run, Panel panel) {
  // The toolkit may write into the definition's return slot: hand it a copy.
  std::vector<std::uint8_t> definition = panel_definition(panel);
  run.call_toolkit(toolkit_op::load_panel, definition);
  run.ui.window_block.prepare(panel_name(panel));
  run.call_toolkit(toolkit_op::open_window, run.ui.window_block.bytes());
  run.call_toolkit(toolkit_op::show_window, run.ui.null_item.bytes());
  run.ui.window_flag(panel) = '1';
  run.ui.conversation(panel).reset();
}

void close_window(Run& run, Panel panel) {
  char& flag = run.ui.window_flag(panel);
  if (flag != '1') return;
  flag = '0';
  run.call_toolkit(toolkit_op::close_window, run.ui.null_item.bytes());
}

void close_all_windows(Run& run) {
  constexpr Panel order[] = {Panel::component, Panel::runtime_only, Panel::country, Panel::language_runtime,
                             Panel::installed_versions};
  for (Panel panel : order) {
    char& flag = run.ui.window_flag(panel);
    if (flag != '1') continue;
    flag = '0';
    run.ui.name_block.set_name(panel_name(panel));
    run.call_toolkit(toolkit_op::select_window, run.ui.name_block.bytes());
    run.call_toolkit(toolkit_op::close_window, run.ui.null_item.bytes());
  }
  run.call_toolkit(toolkit_op::toolkit_end, run.ui.null_item.bytes());
}

}  // namespace zeq
