/*
 * Keeps each panel's flag in step with the toolkit's windows: opening sets it to '1', and both
 * ways of closing act on '1' alone and clear it.
 */
#include "ui/window_bookkeeping.h"

#include <vector>

namespace zeq {

void open_panel_window(UiContext& run, Panel panel) {
  // The toolkit may write into the definition's return slot: hand it a copy.
  std::vector<std::uint8_t> definition = panel_definition(panel);
  run.toolkit.load_panel(definition);
  run.ui.window_block.prepare(panel_name(panel));
  run.toolkit.open_window(run.ui.window_block);
  run.toolkit.show_window(run.ui.null_item);
  run.ui.window_flag(panel) = '1';
  run.ui.conversation(panel).reset();
}

void close_window(UiContext& run, Panel panel) {
  char& flag = run.ui.window_flag(panel);
  // The wizard closes both runtime_only and language_runtime after an installation, though its
  // path opened just one; this test skips the other.
  if (flag != '1') return;
  flag = '0';
  run.toolkit.close_window(run.ui.null_item);
}

void close_all_windows(UiContext& run) {
  constexpr Panel order[] = {Panel::component, Panel::runtime_only, Panel::country, Panel::language_runtime,
                             Panel::installed_versions};
  for (Panel panel : order) {
    char& flag = run.ui.window_flag(panel);
    if (flag != '1') continue;
    flag = '0';
    // The close request carries no panel name and acts on the current window, so this panel is
    // selected first.
    run.ui.name_block.set_name(panel_name(panel));
    run.toolkit.select_window(run.ui.name_block);
    run.toolkit.close_window(run.ui.null_item);
  }
  run.toolkit.toolkit_end(run.ui.null_item);
}

}  // namespace zeq
