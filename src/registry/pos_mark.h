// Whether an installation holds the point-of-sale component, as a registry entry's pos_mark
// ("pos" or blanks) and as the column "Pos" of a row of the versions list ("X" or a blank).
#pragma once

#include <string_view>

#include "core/stored_code.h"

namespace zeq {

enum class PosMark { point_of_sale, none };

// Only "pos" marks the point of sale; any other three characters do not.
constexpr PosMark pos_mark_of(std::string_view mark) {
  return mark == "pos" ? PosMark::point_of_sale : PosMark::none;
}

constexpr std::string_view mark_of(PosMark mark) {
  return mark == PosMark::point_of_sale ? "pos" : "   ";
}

// In the row's column, "X" marks the point of sale; a blank, or anything else, does not.
template <>
struct StoredCode<PosMark> {
  static constexpr auto table = two_codes(PosMark::point_of_sale, 'X', PosMark::none, ' ');
};

}  // namespace zeq
