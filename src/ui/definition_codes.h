// The stored layout of a panel definition as the panel writer lays it out and the toolkit reads
// it back: the parts of each record, the places of the option codes, and the one-character codes
// among the option codes and the font flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/stored_code.h"

namespace zeq::definition {

// A record: its 2-byte size, a lengths part, a numeric part, a text part, then its variable part.
inline constexpr std::int32_t record_size_member = 2;
struct RecordParts {
  std::int32_t lengths, numeric, text;
  constexpr std::int32_t fixed_size() const {
    return record_size_member + lengths + numeric + text;
  }
};
inline constexpr RecordParts panel_record = {24, 40, 76};
inline constexpr RecordParts static_text_record = {10, 12, 4};
inline constexpr RecordParts field_record = {30, 52, 74};
inline constexpr RecordParts extra_record = {12, 14, 48};
static_assert(panel_record.fixed_size() == 142 && static_text_record.fixed_size() == 28 &&
              field_record.fixed_size() == 158 && extra_record.fixed_size() == 76);

// The header's return slot and panel name come before the size it counts.
inline constexpr std::size_t name_width = 8;
inline constexpr std::size_t counted_from = 2 + name_width;

// Marks in the panel record's text part, behind the panel name: "n", and the byte value 1.
inline constexpr std::size_t panel_n_mark = 19;
inline constexpr std::size_t panel_one_mark = 66;

// A field's text part: its name, then its option codes.
inline constexpr std::size_t field_name_width = 30;
inline constexpr std::size_t option_count = 44;
static_assert(field_name_width + option_count == field_record.text);

// Places among the option codes, by what is stored there.
namespace option {
inline constexpr std::size_t look = 0;         // the byte value 2 on pictures and icons, 0 on DIR
inline constexpr std::size_t state = 1;        // the field's state code
inline constexpr std::size_t keyed = 27;       // "s" on every keyed icon but ICON-SAI, "o" on DIR
inline constexpr std::size_t icon_mark = 35;   // "w" on pictures and icons, not the logo
inline constexpr std::size_t image_mark = 39;  // "i" on pictures, icons and the logo, "o" on DIR
inline constexpr std::size_t kind = 42;        // the field's kind code
}  // namespace option

// The kind code: "d" a picture or icon, "n" the logo, "l" a list.
enum class KindCode { picture, logo, list, other };

// A font or colour record: its size, a lengths part of four members, a numeric part, then its
// texts. A font's numeric part begins with its id, width and height; its texts are six flags and
// the face.
inline constexpr std::int32_t table_record_lengths = 8;
inline constexpr std::int32_t font_first_numbers = 6;
inline constexpr std::size_t font_flag_count = 6;
inline constexpr std::size_t font_face_width = 30;
inline constexpr std::size_t font_last_flag = 5;  // the byte value 255 for "Small Fonts"

// "f" at flag 0 for a fixed-pitch face, "b" at flag 1 for bold.
enum class FontFlag { fixed_pitch, bold };

constexpr std::size_t place_of(FontFlag flag) { return flag == FontFlag::fixed_pitch ? 0 : 1; }
constexpr char flag_of(FontFlag flag) { return flag == FontFlag::fixed_pitch ? 'f' : 'b'; }
// Whether the flag stands in its place of the six.
constexpr bool is_set(FontFlag flag, char stored) { return stored == flag_of(flag); }

}  // namespace zeq::definition

namespace zeq {

template <>
struct StoredCode<definition::KindCode> {
  using KindCode = definition::KindCode;
  static constexpr CodeTable<KindCode, 3> table = {
      {{{KindCode::picture, 'd'}, {KindCode::logo, 'n'}, {KindCode::list, 'l'}}}, KindCode::other};
};

}  // namespace zeq
