/*
 * Turns one panel's table, with the font and colour rows, into the bytes of its stored definition.
 * Each record goes out as its size, its part lengths and then the parts, so a length written early
 * must agree with the bytes that follow it. write_panel_definition gathers the records of each
 * kind in a Writer of their own, because the header in front states their sizes, then joins them
 * in a fixed order and puts the font and colour tables behind.
 */
#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/little_endian.h"
#include "ui/definition_codes.h"
#include "ui/panel_tables.h"

namespace zeq::panel_tables {

namespace {

namespace def = zeq::definition;

// Appends little-endian numbers and texts; sizes known only at the end are patched in place.
class Writer {
 public:
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  void number(std::int32_t value) {
    bytes_.resize(bytes_.size() + 2);
    le::store16(std::span(bytes_).last(2), value);
  }
  void number32(std::uint32_t value) {
    bytes_.resize(bytes_.size() + 4);
    le::store32(std::span(bytes_).last(4), value);
  }
  void numbers(std::initializer_list<std::int32_t> values) {
    for (std::int32_t value : values) number(value);
  }
  void text(std::string_view value) { bytes_.insert(bytes_.end(), value.begin(), value.end()); }
  // Adds exactly width bytes whatever the value's length: a longer value is cut, a shorter one
  // filled up, so an empty value gives width pad characters.
  void padded(std::string_view value, std::size_t width, char pad) {
    std::size_t n = std::min(value.size(), width);
    text(value.substr(0, n));
    bytes_.insert(bytes_.end(), width - n, static_cast<std::uint8_t>(pad));
  }
  void byte(std::uint8_t value) { bytes_.push_back(value); }
  void zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, std::uint8_t{0}); }
  void zeros_up_to(std::size_t length) {
    if (bytes_.size() < length) zeros(length - bytes_.size());
  }
  void append(const Writer& other) { bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end()); }

  void patch_number32(std::size_t at, std::uint32_t value) {
    le::store32(std::span(bytes_).subspan(at, 4), value);
  }
  void patch_byte(std::size_t at, std::uint8_t value) { bytes_[at] = value; }

 private:
  std::vector<std::uint8_t> bytes_;
};

constexpr std::int32_t grid_width = 685;
constexpr std::int32_t grid_height = 500;
constexpr std::int32_t default_font = 27;

constexpr std::size_t even(std::size_t length) { return length + length % 2; }

std::int32_t length_of(std::string_view text) { return static_cast<std::int32_t>(text.size()); }

// Panel record: size, lengths (24), numeric part (40), text part (76), variable part.
Writer panel_record(const PanelTable& panel) {
  const auto fields = static_cast<std::int32_t>(panel.fields.size());
  // Taken from the table, not worked out from the items, so it must be at least
  // panel_items_size(panel): the filling at the end can add bytes but not remove them.
  const std::int32_t variable = panel.variable_part_size;
  Writer out;
  out.number(def::panel_record.fixed_size() + variable);
  out.numbers({def::panel_record.lengths, def::panel_record.numeric, def::panel_record.text,
               variable, length_of(panel.description), length_of(panel_title),
               static_cast<std::int32_t>(2 * editing_keys.size()),
               static_cast<std::int32_t>(2 * panel.exit_keys.size()), 0, 0, 0, 0});
  out.numbers({grid_width, grid_height, 10, 77, fields, fields, panel.field_data_length, 0,
               default_font, 0, -1, 0, 0, 0, 0, 0, 0, 1, 1, 0});
  const std::size_t text_part = out.size();
  out.padded(panel.name, def::name_width, ' ');
  out.zeros(static_cast<std::size_t>(def::panel_record.text) - def::name_width);
  out.patch_byte(text_part + def::panel_n_mark, 'n');
  out.patch_byte(text_part + def::panel_one_mark, 1);
  const std::size_t variable_part = out.size();
  out.text(panel.description);
  out.text(panel_title);
  for (std::int16_t key : editing_keys) out.number(key);
  for (std::int16_t key : panel.exit_keys) out.number(key);
  out.zeros_up_to(variable_part + static_cast<std::size_t>(variable));
  return out;
}

// Static text record: size, lengths (10), numeric part (12), text part (4, zero), the text.
void static_text_record(Writer& out, const StaticTextRow& row) {
  // An odd text gets one zero byte behind it: 7 characters give a variable part of 8, while the
  // item length still says 7.
  const std::size_t variable = even(row.text.size());
  constexpr def::RecordParts parts = def::static_text_record;
  out.number(static_cast<std::int32_t>(parts.fixed_size() + static_cast<std::int32_t>(variable)));
  out.numbers({parts.lengths, parts.numeric, parts.text, static_cast<std::int32_t>(variable),
               length_of(row.text)});
  out.numbers({row.style, row.row, row.column, tenths(row.width), tenths(row.height), row.font});
  out.zeros(static_cast<std::size_t>(parts.text));
  out.text(row.text);
  out.zeros(variable - row.text.size());
}

// "X(57)": rows of 57 characters.
std::int32_t list_row_length(std::string_view format) {
  std::int32_t length = 0;
  // The digits are joined into one number, 5 then 7 giving 57, so a format may hold only one
  // number; without digits the length is 0.
  for (char c : format) {
    if (c >= '0' && c <= '9') length = length * 10 + (c - '0');
  }
  return length;
}

// A list is stored with two blank rows until the installer fills it.
constexpr std::int32_t list_stored_rows = 2;
constexpr std::int32_t list_font = 4;
constexpr std::int32_t list_member_13 = 30;  // the toolkit's own, carried unchanged
// Written into a list field's numeric part and, by write_panel_definition, as the one entry of the
// extra list; both must name the same record.
constexpr std::int32_t list_extra_record = 1;

// Field record: size, lengths (30), numeric part (52), text part (74), variable part.
void field_record(Writer& out, const FieldRow& row) {
  const bool is_list = row.appearance.look == Look::list;
  const bool is_logo = row.name.empty();
  const std::int32_t row_length = is_list ? list_row_length(row.appearance.bitmap_or_format) : 0;

  Writer format, value;
  if (is_list) {
    format.text(row.appearance.bitmap_or_format);
    // With "X(57)" that is 2 * 57 = 114 blanks; with the 5 characters of the format and no caption
    // the items take 119 bytes, stored as 120.
    value.padded("", static_cast<std::size_t>(list_stored_rows * row_length), ' ');
  } else {
    // The bitmap name starts at offset 8 and the size tag at 20, the same offsets
    // FieldBlock::change_bitmap writes to. The tag is not padded, so the value's length is 20 plus
    // the tag's.
    value.padded("", 8, ' ');
    value.padded(row.appearance.bitmap_or_format, 12, ' ');
    value.text(row.appearance.size_tag);
  }
  // The items are followed by one zero byte when their length is odd, as in a static text.
  const std::size_t items = format.size() + value.size() + row.caption.size();
  const std::size_t variable = even(items);

  constexpr def::RecordParts parts = def::field_record;
  out.number(static_cast<std::int32_t>(parts.fixed_size() + static_cast<std::int32_t>(variable)));
  // Nine item lengths follow the four part lengths: format first, value third, caption seventh,
  // the places FieldBlock reads them from.
  out.numbers({parts.lengths, parts.numeric, parts.text, static_cast<std::int32_t>(variable),
               static_cast<std::int32_t>(format.size()), 0, static_cast<std::int32_t>(value.size()),
               0, 0, 0, length_of(row.caption), 0, 0, -1,
               static_cast<std::int32_t>(def::option_count)});
  // Twenty-six members make the 52 bytes, and their order is the layout, so an unused one still
  // needs its 0. The place is stored twice, and so is the row length, which is 0 for a picture.
  out.numbers({row.id, row.first_number, row.second_number, 0, 0, row.row, row.column, 0,
               row.place, is_list ? list_extra_record : 0, row.place, tenths(row.width),
               tenths(row.height), is_list ? list_member_13 : 0, row_length, row_length, 0,
               row.key, 0, 0, 0, is_list ? list_font : 0, 0, 0, 0, 0});
  if (is_logo) {
    out.zeros(def::field_name_width);
  } else {
    out.padded(row.name, def::field_name_width, ' ');
  }
  std::array<std::uint8_t, def::option_count> options{};
  options[def::option::look] = is_list ? 0 : 2;
  options[def::option::state] = static_cast<std::uint8_t>(flag_of(row.state));
  // A list gets 'o' whether or not it has a key; a picture gets 's' only if it returns one. The
  // field named ICON-SAI keeps 0 even with a key.
  if (is_list) {
    options[def::option::keyed] = 'o';
  } else if (row.key != 0 && row.name != "ICON-SAI") {
    options[def::option::keyed] = 's';
  }
  if (!is_list && !is_logo) options[def::option::icon_mark] = 'w';
  options[def::option::image_mark] = is_list ? 'o' : 'i';
  const def::KindCode kind = is_list   ? def::KindCode::list
                             : is_logo ? def::KindCode::logo
                                       : def::KindCode::picture;
  options[def::option::kind] = static_cast<std::uint8_t>(flag_of(kind));
  for (std::uint8_t option : options) out.byte(option);
  out.append(format);
  out.append(value);
  out.text(row.caption);
  out.zeros(variable - items);
}

// This record has no variable part, so its size is fixed. The marks go in over the zeros of the
// text part, and their offsets, counted from its start, must lie inside it.
Writer extra_record(const ExtraRecordRow& row) {
  Writer out;
  constexpr def::RecordParts parts = def::extra_record;
  out.number(parts.fixed_size());
  out.numbers({parts.lengths, parts.numeric, parts.text, 0, 0, 0});
  for (std::int16_t number : row.numbers) out.number(number);
  const std::size_t text_part = out.size();
  out.zeros(static_cast<std::size_t>(parts.text));
  for (std::size_t mark : row.n_marks) out.patch_byte(text_part + mark, 'n');
  out.patch_byte(text_part + row.h_mark, 'h');
  return out;
}

// Font record: size, lengths (8), numeric part, flags (6), face (30, zero padded).
void font_record(Writer& out, const FontRow& row) {
  constexpr auto flag_count = static_cast<std::int16_t>(def::font_flag_count);
  constexpr auto face_width = static_cast<std::int16_t>(def::font_face_width);
  out.number(def::record_size_member + def::table_record_lengths + row.numeric_size + flag_count +
             face_width);
  out.numbers({def::table_record_lengths, row.numeric_size, flag_count, face_width});
  out.numbers({row.id, row.width, row.height});
  // Three numbers are already out, so numeric_size decides how many of the further members follow:
  // 12 leaves room for three, 16 for all five.
  for (std::int16_t i = 0; i < (row.numeric_size - def::font_first_numbers) / 2; ++i) {
    out.number(row.further[static_cast<std::size_t>(i)]);
  }
  std::array<std::uint8_t, def::font_flag_count> flags{};
  for (char flag : row.flags) {
    for (def::FontFlag each : {def::FontFlag::fixed_pitch, def::FontFlag::bold}) {
      if (def::is_set(each, flag))
        flags[def::place_of(each)] = static_cast<std::uint8_t>(def::flag_of(each));
    }
  }
  flags[def::font_last_flag] = row.last_flag;
  for (std::uint8_t flag : flags) out.byte(flag);
  out.padded(row.face, def::font_face_width, '\0');
}

// Colour record: size, lengths (8), numeric part, specifications (8 each), name.
void colour_record(Writer& out, const ColourRow& row) {
  // Seven members and a closing zero make the 8 bytes, so two specifications take 16 and three
  // take 24. Entries of the array beyond specification_count are not written.
  const auto specifications = static_cast<std::int32_t>(8 * row.specification_count);
  const auto name = static_cast<std::int32_t>(row.name.empty() ? 0 : colour_name_width);
  out.number(def::record_size_member + def::table_record_lengths + row.numeric_size +
             specifications + name);
  out.numbers({def::table_record_lengths, row.numeric_size, specifications, name});
  out.number(row.id);
  if (row.numeric_size == 4) out.number(0);
  for (int i = 0; i < row.specification_count; ++i) {
    const ColourSpecification& s = row.specifications[static_cast<std::size_t>(i)];
    for (std::uint8_t byte : {s.number, static_cast<std::uint8_t>(s.kind), s.first, s.second,
                              s.red, s.green, s.blue, std::uint8_t{0}}) {
      out.byte(byte);
    }
  }
  out.padded(row.name, static_cast<std::size_t>(name), '\0');
}

// Return slot, tag, size counting itself and the records, the records.
template <typename Row, typename WriteRecord>
Writer table(std::string_view tag, std::span<const Row> rows, WriteRecord write_record) {
  Writer records;
  for (const Row& row : rows) write_record(records, row);
  Writer out;
  out.number(0);
  out.text(tag);
  // The size counts its own 2 bytes but neither the slot nor the tag, so a table without rows says
  // 2.
  out.number(static_cast<std::int32_t>(2 + records.size()));
  out.append(records);
  return out;
}

}  // namespace

std::vector<std::uint8_t> write_panel_definition(const PanelTable& panel, std::span<const FontRow> fonts,
                                                 std::span<const ColourRow> colours) {
  Writer record = panel_record(panel);
  Writer texts;
  for (const StaticTextRow& row : panel.texts) static_text_record(texts, row);

  Writer fields;
  std::vector<std::uint32_t> index;
  for (const FieldRow& row : panel.fields) {
    // Ids must be at least 1, as id - 1 is the position in the index. The vector only grows, so
    // fields may come in any id order and the index ends at the highest id.
    auto id = static_cast<std::size_t>(row.id);
    if (index.size() < id) index.resize(id, 0);
    // The start is taken before the record is added and counted from 1, which leaves 0 for ids
    // without a field. Fields 1 and 3, the first record 300 bytes long, give 1, 0, 301.
    index[id - 1] = static_cast<std::uint32_t>(1 + fields.size());
    field_record(fields, row);
  }
  Writer field_index;
  for (std::uint32_t member : index) field_index.number32(member);
  Writer id_list;
  for (const FieldRow& row : panel.fields) id_list.number(row.id);

  Writer extra_list, extra;
  if (panel.extra_record != nullptr) {
    extra_list.number(list_extra_record);
    extra = extra_record(*panel.extra_record);
  }

  Writer out;
  out.number(0);
  out.padded(panel.name, def::name_width, ' ');
  // These sizes stand in the order of the parts joined below. That of the field records is written
  // apart, in 32 bits, after the counted size.
  out.numbers({0, 12, static_cast<std::int32_t>(record.size()), static_cast<std::int32_t>(texts.size()), 0,
               static_cast<std::int32_t>(field_index.size()), static_cast<std::int32_t>(id_list.size()),
               static_cast<std::int32_t>(extra_list.size()), 0, static_cast<std::int32_t>(extra.size())});
  const std::size_t counted_size_at = out.size();
  out.number32(0);
  out.number32(static_cast<std::uint32_t>(fields.size()));
  for (const Writer* part : {&record, &texts, &fields, &field_index, &id_list, &extra_list, &extra}) {
    out.append(*part);
  }
  // Must stay between the parts and the tables: the size counts from def::counted_from to the end
  // of the last part, and the font and colour tables are outside it.
  out.patch_number32(counted_size_at, static_cast<std::uint32_t>(out.size() - def::counted_from));
  out.append(table<FontRow>("fontsrec", fonts, font_record));
  out.append(table<ColourRow>("colorrec", colours, colour_record));
  return out.bytes();
}

}  // namespace zeq::panel_tables
