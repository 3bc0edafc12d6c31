/*
 * Decodes field records into fields and answers lookups on a loaded panel. Decoding checks the
 * part sizes, then the record size, then the item lengths, and copies members only after that. The
 * field methods cut their results out of the stored strings on each call, so they follow a changed
 * value or caption without any refresh.
 */
#include "platform/sp2/panel_model.h"

#include <algorithm>

#include "core/little_endian.h"

namespace zeq::sp2 {

namespace {

std::string up_to_last_non_blank(std::string_view text) {
  std::size_t last = text.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1));
}

// The set is given with its length, 2, because a plain literal would end at the zero byte. When
// neither byte occurs, the whole text is returned.
std::string up_to_blank_or_zero(std::string_view text) {
  std::size_t end = text.find_first_of(std::string_view(" \0", 2));
  return std::string(text.substr(0, end));
}

}  // namespace

FieldKind Field::kind() const {
  // Either option code is enough to make a list; anything else counts as a picture.
  const bool list =
      meaning_of<definition::KindCode>(static_cast<char>(options[field_layout::kind_option])) ==
          definition::KindCode::list ||
      meaning_of<FieldState>(state()) == FieldState::list_field;
  return list ? FieldKind::list : FieldKind::picture;
}

std::string Field::short_name() const { return up_to_blank_or_zero(name); }

std::string Field::short_caption() const {
  std::string_view text = caption;
  std::size_t nul = text.find('\0');
  return up_to_last_non_blank(text.substr(0, nul));
}

std::string Field::bitmap_name() const {
  // A start position past the end would make substr throw, so short values leave here.
  if (value.size() <= 8) return {};
  // The file name takes bytes 8 to 19. Leading blanks and zero bytes are skipped, since the cut
  // below would otherwise stop at once and return nothing.
  std::string_view file = std::string_view(value).substr(8, 12);
  std::size_t first = file.find_first_not_of(std::string_view(" \0", 2));
  if (first == std::string_view::npos) return {};
  return up_to_blank_or_zero(file.substr(first));
}

std::string Field::size_tag() const {
  // The tag begins at 20, after the 8 blanks and the 12 bytes of file name.
  if (value.size() <= 20) return {};
  return up_to_blank_or_zero(std::string_view(value).substr(20));
}

std::vector<std::string> Field::rows() const {
  std::vector<std::string> out;
  if (row_length <= 0) return out;
  auto length = static_cast<std::size_t>(row_length);
  // An incomplete last row is left out: 25 characters with a row length of 10 give two rows.
  for (std::size_t at = 0; at + length <= value.size(); at += length) out.push_back(value.substr(at, length));
  return out;
}

std::optional<Field> decode_field_record(std::vector<std::uint8_t> record, std::string* why) {
  namespace L = field_layout;
  auto fail = [&](const char* what) -> std::optional<Field> {
    if (why) *why = what;
    return std::nullopt;
  };
  // The fixed parts end at 2 + 30 + 52 + 74 = 158, so this one test covers the reads of every
  // length and numeric member below.
  if (record.size() < L::variable_offset) return fail("field record is shorter than its fixed parts");
  std::span<const std::uint8_t> bytes(record);
  auto number = [&](std::size_t offset) { return le::load16(bytes.subspan(offset, 2)); };
  auto lengths = [&](std::size_t member) { return number(L::lengths_offset + 2 * member); };
  auto numeric = [&](std::size_t member) { return number(L::numeric_offset + 2 * member); };

  if (lengths(0) != 30 || lengths(1) != 52 || lengths(2) != 74 || lengths(14) != 44) {
    return fail("field record parts are not 30, 52 and 74 bytes with 44 option codes");
  }
  std::int16_t variable_size = lengths(L::variable_size_member);
  // Three sizes have to agree: the one stored in the record, the bytes given, and 158 plus the
  // variable part. A variable part of 20 needs a record of 178.
  if (variable_size < 0 || static_cast<std::size_t>(number(0)) != record.size() ||
      record.size() != L::variable_offset + static_cast<std::size_t>(variable_size)) {
    return fail("field record size does not match its parts");
  }
  // Running sums with one entry more than there are items: lengths 3, 0 and 5 give offsets 0, 3, 3
  // and 8, so the third item is bytes 3 to 7.
  std::size_t item_offsets[L::item_count + 1] = {};
  for (std::size_t i = 0; i < L::item_count; ++i) {
    std::int16_t length = lengths(L::first_item_member + i);
    if (length < 0) return fail("field item length is negative");
    item_offsets[i + 1] = item_offsets[i] + static_cast<std::size_t>(length);
  }
  // Items may fill less than the variable part; the spare bytes survive only in the stored record.
  if (item_offsets[L::item_count] > static_cast<std::size_t>(variable_size)) {
    return fail("field items overrun the field's variable part");
  }

  Field field;
  field.id = numeric(L::id_member);
  field.row = numeric(L::row_member);
  field.column = numeric(L::column_member);
  field.width = numeric(L::width_member);
  field.height = numeric(L::height_member);
  field.key = numeric(L::key_member);
  field.font_id = numeric(L::font_member);
  field.row_length = numeric(L::row_length_member);
  const char* chars = reinterpret_cast<const char*>(record.data());
  field.name.assign(chars + L::text_offset, L::name_width);
  std::copy_n(record.begin() + L::text_offset + L::name_width, L::option_count, field.options.begin());
  auto item = [&](std::size_t index) {
    return std::string(chars + L::variable_offset + item_offsets[index],
                       item_offsets[index + 1] - item_offsets[index]);
  };
  field.format = item(L::format_item);
  field.value = item(L::value_item);
  field.caption = item(L::caption_item);
  // Moved last, because the copies above still read from the record.
  field.record = std::move(record);
  return field;
}

bool PanelModel::is_exit_key(std::int16_t code) const {
  return std::find(exit_keys.begin(), exit_keys.end(), code) != exit_keys.end();
}

// Places count from 1 so that 0 is free to mean no such field.
std::size_t PanelModel::place_of(std::int16_t field_id) const {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].id == field_id) return i + 1;
  }
  return 0;
}

// The pointer refers into the font list and is valid only until that list changes.
const FontSpec* PanelModel::font(std::int16_t id) const {
  for (const FontSpec& spec : fonts) {
    if (spec.id == id) return &spec;
  }
  return nullptr;
}

// The result is a view of the caller's characters and must not outlive them.
std::string_view panel_key(std::string_view name) {
  std::size_t last = name.find_last_not_of(std::string_view(" \0", 2));
  return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

}  // namespace zeq::sp2
