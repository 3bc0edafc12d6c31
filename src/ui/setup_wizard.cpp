#include "ui/setup_wizard.h"

#include "ui/choice_tables.h"
#include "ui/key_codes.h"
#include "ui/option_dialogs.h"
#include "ui/window_bookkeeping.h"
#include "zeq_version.h"

namespace zeq {

namespace {

// Every new installation is of the version this installer is (the project's); an update takes the
// one its row records.
constexpr std::string_view new_installation_version = ZEQ_VERSION_DIGITS;
static_assert(new_installation_version.size() == 3, "the install choices keep the version in three characters");

bool leaves(std::int16_t key_code) { return key_code == key::close_code || key_code == key::f3; }

// The runtime, country and language windows go one window back on these.
bool goes_back(std::int16_t key_code) { return leaves(key_code) || key_code == key::esc; }

// PSETACT, with every choice but country_digit and archive_type cleared. False when the user
// left the window.
bool choose_component(UiContext& run) {
  open_panel_window(run, Panel::component);
  InstallChoices& choices = run.choices;
  choices.component.clear();
  choices.country_folder.clear();
  choices.country_bitmap.clear();
  choices.version.clear();
  choices.runtime.clear();
  choices.runtime_bitmap.clear();
  run_component_dialog(run);
  close_window(run, Panel::component);
  return !leaves(run.ui.last_key);
}

// True when the runtime is confirmed, with PSETRUN left open behind the installation.
bool choose_runtime(UiContext& run) {
  open_panel_window(run, Panel::runtime_only);
  run_runtime_dialog(run);
  if (!goes_back(run.ui.last_key)) return true;
  close_window(run, Panel::runtime_only);
  return false;
}

// Country, then language; going back from the language window opens the country window again.
// True when the language is confirmed, with PSETLNG left open behind the installation.
bool choose_country_and_language(UiContext& run) {
  for (;;) {
    open_panel_window(run, Panel::country);
    run_country_dialog(run);
    close_window(run, Panel::country);
    if (goes_back(run.ui.last_key)) return false;
    run.choices.version.assign(new_installation_version);

    open_panel_window(run, Panel::language_runtime);
    run_language_dialog(run);
    if (!goes_back(run.ui.last_key)) return true;
    close_window(run, Panel::language_runtime);
  }
}

}  // namespace

void run_setup_wizard(UiContext& run, const std::function<void()>& install) {
  for (;;) {
    if (!choose_component(run)) return;
    const ComponentRow* component = component_row(run.choices.component);
    if (!component) return;  // no component chosen
    const bool confirmed = component->has_edition ? choose_country_and_language(run) : choose_runtime(run);
    if (!confirmed) continue;

    // A point-of-sale or application installation that completes ends the run inside; otherwise
    // the wizard starts over.
    install();
    close_window(run, Panel::runtime_only);
    close_window(run, Panel::language_runtime);
    run.ui.last_key = 0;
  }
}

}  // namespace zeq
