// The rows the panel catalogue is written in, and the writer that turns them into the stored
// definition the toolkit loads. A row holds what differs from field to field; what every field of
// a kind shares (option codes, list members, record part sizes) is the writer's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ui/field_state.h"
#include "ui/key_codes.h"

namespace zeq::panel_tables {

// Rows and columns are grid units; widths and heights are written in units as the panel tables
// give them and stored in tenths.
constexpr std::int16_t tenths(double units) {
  return static_cast<std::int16_t>(units * 10 + (units < 0 ? -0.5 : 0.5));
}

struct StaticTextRow {
  std::string_view text;  // Windows-1252
  std::int16_t style;
  std::int16_t row, column;
  double width, height;
  std::int16_t font;
};

enum class Look : std::uint8_t { picture, list };

// A picture or icon shows a bitmap, sized by its tag; a list shows rows of its format's width.
struct Appearance {
  Look look;
  std::string_view bitmap_or_format;
  std::string_view size_tag;
};
constexpr Appearance picture(std::string_view bitmap, std::string_view size_tag) {
  return {Look::picture, bitmap, size_tag};
}
constexpr Appearance list(std::string_view format) { return {Look::list, format, {}}; }

struct FieldRow {
  int place;
  std::string_view name;  // empty: the logo, stored as zero bytes
  std::int16_t id;
  std::int16_t row, column;
  double width, height;
  Appearance appearance;
  std::string_view caption;  // Windows-1252; empty when the field has none
  std::int16_t key;          // 0: choosing the field returns no key
  FieldState state;          // choosable, display_only or list_field
  std::int16_t first_number, second_number;  // the toolkit's own, carried unchanged
};

// The extra record a list field refers to by its number (the first and only one).
struct ExtraRecordRow {
  std::array<std::int16_t, 7> numbers;
  std::array<std::size_t, 2> n_marks;  // text offsets holding "n"
  std::size_t h_mark;                  // text offset holding "h"
};

struct PanelTable {
  std::string_view name;  // 8, blank-padded
  std::string_view description;
  std::span<const std::int16_t> exit_keys;
  std::int16_t variable_part_size;  // may exceed the items by up to 3 bytes
  std::span<const StaticTextRow> texts;
  std::span<const FieldRow> fields;
  std::int16_t field_data_length;
  const ExtraRecordRow* extra_record;  // none in most panels
};

struct FontRow {
  std::int16_t id;
  std::string_view face;
  std::int16_t width, height;
  std::string_view flags;    // any of 'f' (stored at flag 0) and 'b' (flag 1)
  std::uint8_t last_flag;    // flag 5
  std::int16_t numeric_size;  // 12, 14 or 16: id, width, height, then the further members
  std::array<std::int16_t, 5> further;
};

struct ColourSpecification {
  std::uint8_t number;
  char kind;  // 't', 'r', 'v', 'h' or 0
  std::uint8_t first, second;
  std::uint8_t red, green, blue;  // kind 'r' only
};
constexpr ColourSpecification rgb(std::uint8_t number, std::uint8_t red, std::uint8_t green,
                                  std::uint8_t blue) {
  return {number, 'r', 0, 0, red, green, blue};
}

struct ColourRow {
  std::int16_t id;
  std::int16_t numeric_size;  // 2: the id; 4: the id and a 0
  int specification_count;    // 2 or 3
  std::array<ColourSpecification, 3> specifications;
  std::string_view name;  // empty: no name item; else stored zero padded to colour_name_width
};

inline constexpr std::size_t colour_name_width = 30;

// Record order is definition order: each field's place is its position, counted from 1.
constexpr bool places_in_order(std::span<const FieldRow> fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].place != static_cast<int>(i) + 1) return false;
  }
  return true;
}

template <std::size_t N>
constexpr std::array<std::int16_t, N> field_ids_of(const FieldRow (&fields)[N]) {
  std::array<std::int16_t, N> ids{};
  for (std::size_t i = 0; i < N; ++i) ids[i] = fields[i].id;
  return ids;
}

// Every panel has the same title and the same editing keys.
inline constexpr std::string_view panel_title = "ZEQ-Software (Setup)";
inline constexpr std::array<std::int16_t, 18> editing_keys = {
    key::left,   key::right, key::up,     key::down,  key::tab,     key::shift_tab,
    0,           0,          key::del,    key::backspace, 0,        key::insert,
    key::home,   key::end,   key::page_up, key::page_down, key::ctrl_left, key::ctrl_right};

// The panel's items in its variable part: description, title, editing keys, exit keys.
constexpr std::size_t panel_items_size(const PanelTable& panel) {
  return panel.description.size() + panel_title.size() + 2 * editing_keys.size() +
         2 * panel.exit_keys.size();
}

std::vector<std::uint8_t> write_panel_definition(const PanelTable& panel,
                                                 std::span<const FontRow> fonts,
                                                 std::span<const ColourRow> colours);

}  // namespace zeq::panel_tables
