// The list of installed versions in the main window PSETUP: every usable entry of both registry
// files, the one with the highest version first, with the pictures of the selected row's runtime
// and country. Selecting a row takes its runtime, country and version as the install choices.
#pragma once

#include <string_view>

#include "registry/registry_context.h"

namespace zeq {

// Returns with PSETUP's key code the close code, F3, Ctrl+C, Ctrl+O or F2, the selected row in
// PSETUP's field data and destination_folder the whole folder of that row (only the 40 characters
// it shows when rows of its text hold different folders). PSETUP stays open for Ctrl+O and F2 only.
void show_versions_list(RegistryContext& run);

// Whether a row of the list (as PSETUP's field data holds it) is of a point-of-sale installation.
bool row_is_point_of_sale(std::string_view row);

}  // namespace zeq
