// The five panels of the installer, by which windows, conversation blocks and window-open flags
// are addressed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zeq {

// Named by what each panel asks or shows; the stored name is what the definition, the conversation
// and the toolkit know it by. The order is the order of the per-panel arrays.
enum class Panel {
  installed_versions,  // PSETUP: the main window, the installations found, to update or leave
  component,           // PSETACT: point of sale, application or runtime only
  runtime_only,        // PSETRUN: the runtime of a runtime-only installation
  country,             // PSETPAI: the country edition
  language_runtime,    // PSETLNG: the runtime of a point-of-sale or application installation
};

inline constexpr std::array<Panel, 5> all_panels = {Panel::installed_versions, Panel::component,
                                                    Panel::runtime_only, Panel::country,
                                                    Panel::language_runtime};

constexpr std::size_t index_of(Panel panel) { return static_cast<std::size_t>(panel); }

constexpr std::string_view panel_name(Panel panel) {
  switch (panel) {
    case Panel::installed_versions: return "PSETUP  ";
    case Panel::component: return "PSETACT ";
    case Panel::runtime_only: return "PSETRUN ";
    case Panel::country: return "PSETPAI ";
    case Panel::language_runtime: return "PSETLNG ";
  }
  return "        ";
}

// Length of the field data of a panel's conversation: the selected row of the versions list in
// PSETUP, nothing in the wizard's panels.
constexpr std::size_t field_data_length(Panel panel) {
  return panel == Panel::installed_versions ? 57 : 0;
}

// The panel's field ids in definition order, as its field-id list holds them.
std::span<const std::int16_t> panel_field_ids(Panel panel);

// The stored definition handed whole to load panel.
const std::vector<std::uint8_t>& panel_definition(Panel panel);

}  // namespace zeq
