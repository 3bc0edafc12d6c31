#include "controller/main_flow.h"

#include "controller/startup.h"
#include "engine/install_procedure.h"
#include "engine/kept_steps.h"
#include "registry/registry_file.h"
#include "registry/versions_list.h"
#include "ui/choice_tables.h"
#include "ui/key_codes.h"
#include "ui/setup_wizard.h"
#include "ui/window_bookkeeping.h"

namespace zeq {

namespace {

void start_toolkit(Run& run) {
  run.ui.name_block.set_name("ZEQ     ");
  run.toolkit.toolkit_start(run.ui.name_block);
}

// Lets the user update an earlier installation or choose a new one. Returns false when the user
// left the versions list to end the run.
bool offer_earlier_installations(Run& run) {
  if (run.destination_folder.is_blank()) return true;
  show_versions_list(run);
  std::int16_t key_code = run.ui.conversation(Panel::installed_versions).key_code();
  return key_code != key::close_code && key_code != key::f3;
}

void install_or_choose(Run& run) {
  ConversationBlock& main_window = run.ui.conversation(Panel::installed_versions);
  std::int16_t key_code = main_window.key_code();
  if (key_code == key::f2 || key_code == key::ctrl_o) {
    const Component component =
        row_is_point_of_sale(main_window.field_data_text()) ? Component::point_of_sale : Component::application;
    run.choices.component.assign(row_of(component).code);
    run_install_procedure(run);
  } else {
    run_setup_wizard(run, [&run] { run_install_procedure(run); });
  }
}

}  // namespace

void run_installer(Run& run) {
  // One installer at a time: a second one stops here, before it reads or moves anything.
  hold_single_installation(run);
  recover_interrupted_installation(run);
  prepare_startup_environment(run);
  start_toolkit(run);
  open_panel_window(run, Panel::installed_versions);
  find_previous_installation(run);
  if (offer_earlier_installations(run)) install_or_choose(run);

  run.unzip.release();
  run.folder_dialog.release();
  close_all_windows(run);
  run.end_run();
}

}  // namespace zeq
