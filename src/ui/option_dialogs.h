// The wizard's four option dialogs, one per window. Each runs one conversation of its window, which
// must be open, current and freshly reset, and turns what the user did into install choices and
// last_key. A choice is taken when the field name reported equals an icon's name (all 30
// characters) or the key code equals the icon's key; ICON-SAI always counts as F3.
#pragma once

#include "ui/ui_context.h"

namespace zeq {

// PSETACT: writes component and last_key.
void run_component_dialog(UiContext& run);
// PSETRUN: writes runtime and last_key; archive_type is left alone.
void run_runtime_dialog(UiContext& run);
// PSETPAI: clears the country and every later choice, shows the component's picture, then writes
// country_folder, country_digit and last_key. Moçambique and Guiné are chosen by key only.
void run_country_dialog(UiContext& run);
// PSETLNG: shows the component's, the country's and the version's pictures, then writes runtime,
// archive_type and last_key.
void run_language_dialog(UiContext& run);

}  // namespace zeq
