#include "ui/panels.h"

// Provisional: the field-id lists only, until the full panel definitions are built here.
namespace zeq {

namespace {
constexpr std::int16_t psetup_ids[] = {8, 2, 3, 1, 4, 6, 23, 26, 5};
constexpr std::int16_t psetact_ids[] = {5, 7, 3, 1, 4, 2};
constexpr std::int16_t psetpai_ids[] = {2, 7, 10, 3, 1, 4, 5, 6, 9};
constexpr std::int16_t psetlng_ids[] = {2, 7, 10, 5, 9, 3, 1, 6, 8};
constexpr std::int16_t psetrun_ids[] = {2, 7, 10, 3, 1, 6, 9};
}  // namespace

std::span<const std::int16_t> panel_field_ids(Panel panel) {
  switch (panel) {
    case Panel::psetup: return psetup_ids;
    case Panel::psetact: return psetact_ids;
    case Panel::psetrun: return psetrun_ids;
    case Panel::psetpai: return psetpai_ids;
    case Panel::psetlng: return psetlng_ids;
  }
  return {};
}

const std::vector<std::uint8_t>& panel_definition(Panel panel) {
  static const std::vector<std::uint8_t> empty[5];
  return empty[index_of(panel)];
}

}  // namespace zeq
