// Whether an installation holds the point-of-sale component, as a registry entry's pos_mark
// ("pos" or blanks) and as the column "Pos" of a row of the versions list ("X" or a blank).
#pragma once

#include <string_view>

namespace zeq {

enum class PosMark { point_of_sale, none };

// Only "pos" marks the point of sale; any other three characters do not.
constexpr PosMark pos_mark_of(std::string_view mark) {
  return mark == "pos" ? PosMark::point_of_sale : PosMark::none;
}

constexpr std::string_view mark_of(PosMark mark) {
  return mark == PosMark::point_of_sale ? "pos" : "   ";
}

// Only "X" in the column marks the point of sale.
constexpr PosMark row_pos_mark_of(char column) {
  return column == 'X' ? PosMark::point_of_sale : PosMark::none;
}

constexpr char row_flag_of(PosMark mark) { return mark == PosMark::point_of_sale ? 'X' : ' '; }

}  // namespace zeq
