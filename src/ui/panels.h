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

enum class Panel { psetup, psetact, psetrun, psetpai, psetlng };

inline constexpr std::array<Panel, 5> all_panels = {Panel::psetup, Panel::psetact, Panel::psetrun,
                                                    Panel::psetpai, Panel::psetlng};

constexpr std::size_t index_of(Panel panel) { return static_cast<std::size_t>(panel); }

constexpr std::string_view panel_name(Panel panel) {
  switch (panel) {
    case Panel::psetup: return "PSETUP  ";
    case Panel::psetact: return "PSETACT ";
    case Panel::psetrun: return "PSETRUN ";
    case Panel::psetpai: return "PSETPAI ";
    case Panel::psetlng: return "PSETLNG ";
  }
  return "        ";
}

// Length of the field data of a panel's conversation: the selected row of the versions list in
// PSETUP, nothing in the wizard's panels.
constexpr std::size_t field_data_length(Panel panel) { return panel == Panel::psetup ? 57 : 0; }

// The panel's field ids in definition order, as its field-id list holds them.
std::span<const std::int16_t> panel_field_ids(Panel panel);

// The stored definition handed whole to load panel.
const std::vector<std::uint8_t>& panel_definition(Panel panel);

}  // namespace zeq
