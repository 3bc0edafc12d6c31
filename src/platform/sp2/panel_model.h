// A panel as the toolkit keeps it once its definition is loaded: the window's size, keys and
// texts, its fields with their records, and the font and colour tables that follow it.
// Rows and columns are grid units (685 x 500 for a whole panel); widths and heights are tenths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/definition_codes.h"
#include "ui/field_state.h"

namespace zeq::sp2 {

struct FontSpec {
  std::int16_t id = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::array<std::uint8_t, 6> flags{};
  std::string face;  // up to its first zero byte
  bool fixed_pitch() const { return has(definition::FontFlag::fixed_pitch); }
  bool bold() const { return has(definition::FontFlag::bold); }
  bool has(definition::FontFlag flag) const {
    return definition::is_set(flag, static_cast<char>(flags[definition::place_of(flag)]));
  }
};

struct ColourSpec {
  std::int16_t id = 0;
  std::vector<std::uint8_t> specifications;  // 8 bytes each
  std::string name;
};

struct StaticText {
  std::int16_t style = 0;
  std::int16_t row = 0;
  std::int16_t column = 0;
  std::int16_t width = 0;   // tenths
  std::int16_t height = 0;  // tenths
  std::int16_t font_id = 0;
  std::string text;  // Windows-1252, leading blanks kept
};

// The layout of a field record: record size (2), lengths part (30), numeric part (52), text part
// (74: name 30, option codes 44), variable part (format, value, caption, ... as the item lengths
// say). A field block is the same with a return slot in place of the record size.
namespace field_layout {
inline constexpr std::size_t lengths_offset = 2;
inline constexpr std::size_t lengths_size = 30;
inline constexpr std::size_t numeric_offset = 32;
inline constexpr std::size_t numeric_size = 52;
inline constexpr std::size_t text_offset = 84;
inline constexpr std::size_t name_width = definition::field_name_width;
inline constexpr std::size_t option_count = definition::option_count;
inline constexpr std::size_t variable_offset = 158;
inline constexpr std::size_t item_count = 9;
// Lengths members.
inline constexpr std::size_t variable_size_member = 3;
inline constexpr std::size_t first_item_member = 4;
// Positions of the items in the variable part's item list.
inline constexpr std::size_t format_item = 0;
inline constexpr std::size_t value_item = 2;
inline constexpr std::size_t caption_item = 6;
// Numeric members.
inline constexpr std::size_t id_member = 0;
inline constexpr std::size_t row_member = 5;
inline constexpr std::size_t column_member = 6;
inline constexpr std::size_t place_member = 8;
inline constexpr std::size_t width_member = 11;
inline constexpr std::size_t height_member = 12;
inline constexpr std::size_t row_length_member = 14;
inline constexpr std::size_t key_member = 17;
inline constexpr std::size_t font_member = 21;
// Option codes.
inline constexpr std::size_t state_option = definition::option::state;
inline constexpr std::size_t kind_option = definition::option::kind;
}  // namespace field_layout

enum class FieldKind { picture, list };

// One field: its record, whole, as loaded or as last set, and the members read from it.
struct Field {
  std::vector<std::uint8_t> record;

  std::int16_t id = 0;
  std::int16_t row = 0;
  std::int16_t column = 0;
  std::int16_t width = 0;   // tenths
  std::int16_t height = 0;  // tenths
  std::int16_t key = 0;     // the key code that choosing the field returns
  std::int16_t font_id = 0;
  std::int16_t row_length = 0;  // of a list
  std::string name;             // 30 bytes as stored; the logo's are zero bytes
  std::array<std::uint8_t, 44> options{};
  std::string format;
  std::string value;
  std::string caption;

  // The state of the definition: "y" choosable, "g" display only, "p" a list.
  char state() const { return static_cast<char>(options[field_layout::state_option]); }
  FieldKind kind() const;
  // The name up to its first blank or zero byte: "ICON-POS", "" for the logo.
  std::string short_name() const;
  // The caption up to its last non-blank.
  std::string short_caption() const;
  // A picture's value item: eight blanks, the bitmap file name (12), the size tag ("1/160").
  std::string bitmap_name() const;
  std::string size_tag() const;
  // A list's value item: whole rows of `row_length` characters.
  std::vector<std::string> rows() const;
};

// Reads a field record (record size first); nothing when it is not one.
std::optional<Field> decode_field_record(std::vector<std::uint8_t> record, std::string* why = nullptr);

struct PanelModel {
  std::string name;  // 8, blank-padded
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::int16_t field_data_length = 0;
  std::int16_t default_font_id = 0;
  std::string description;
  std::string title;
  std::vector<std::int16_t> editing_keys;
  std::vector<std::int16_t> exit_keys;
  std::vector<StaticText> texts;
  std::vector<Field> fields;  // definition order: field i has place i + 1
  std::vector<std::int16_t> field_ids;
  std::vector<std::int16_t> extra_list;
  std::vector<std::uint8_t> extra_record;
  std::vector<FontSpec> fonts;
  std::vector<ColourSpec> colours;

  bool is_exit_key(std::int16_t code) const;
  // 1-based place of the field with this id, 0 when there is none.
  std::size_t place_of(std::int16_t field_id) const;
  const FontSpec* font(std::int16_t id) const;
};

// Panel names are compared without their trailing blanks and zero bytes.
std::string_view panel_key(std::string_view name);

}  // namespace zeq::sp2
