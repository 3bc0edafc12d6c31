// The parameter blocks of the toolkit operations. Each starts with a 2-byte return slot (left zero)
// and a lengths part whose first member is its own size, then the numeric, text and variable parts.
// The installer never changes a lengths part, apart from the field block's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_block.h"

namespace zeq {

// Passed with show window, close window and toolkit end.
class NullItem : public ByteBlock<2> {};
static_assert(sizeof(NullItem) == 2);

// Toolkit start ("ZEQ     ") and select window (a panel name).
class NameBlock : public ByteBlock<97> {
 public:
  static constexpr std::size_t name_offset = 2;
  static constexpr std::size_t lengths_offset = 12;
  NameBlock();
  std::string_view name() const { return text(name_offset, 8); }
  void set_name(std::string_view value) { set_text(name_offset, 8, value); }
};
static_assert(sizeof(NameBlock) == 97);

// Open window: all zero but the panel name at offset 8 of the text part.
class WindowBlock : public ByteBlock<188> {
 public:
  static constexpr std::size_t numeric_offset = 12;
  static constexpr std::size_t text_offset = 50;
  static constexpr std::size_t variable_offset = 88;
  static constexpr std::size_t panel_name_offset = text_offset + 8;
  WindowBlock();
  void prepare(std::string_view panel_name);
  std::string_view panel_name() const { return text(panel_name_offset, 8); }
};
static_assert(sizeof(WindowBlock) == 188);

// Message box: kind, four one-character codes, a 60-character title and a 180-character text.
class MessageBlock : public ByteBlock<260> {
 public:
  static constexpr std::size_t kind_offset = 14;
  static constexpr std::size_t icon_offset = 16;
  static constexpr std::size_t button_offset = 17;
  static constexpr std::size_t default_offset = 18;
  static constexpr std::size_t reply_offset = 19;
  static constexpr std::size_t title_offset = 20;
  static constexpr std::size_t title_width = 60;
  static constexpr std::size_t text_offset = 80;
  static constexpr std::size_t text_width = 180;
  MessageBlock();
  // Everything after the lengths part becomes zero bytes.
  void clear();
  std::int16_t kind() const { return number(kind_offset); }
  void set_kind(std::int16_t value) { set_number(kind_offset, value); }
  char icon() const { return static_cast<char>(bytes_[icon_offset]); }
  char button() const { return static_cast<char>(bytes_[button_offset]); }
  char default_code() const { return static_cast<char>(bytes_[default_offset]); }
  char reply() const { return static_cast<char>(bytes_[reply_offset]); }
  void set_icon(char c) { bytes_[icon_offset] = static_cast<std::uint8_t>(c); }
  void set_button(char c) { bytes_[button_offset] = static_cast<std::uint8_t>(c); }
  void set_default_code(char c) { bytes_[default_offset] = static_cast<std::uint8_t>(c); }
  void set_reply(char c) { bytes_[reply_offset] = static_cast<std::uint8_t>(c); }
  std::string_view title() const { return text(title_offset, title_width); }
  std::string_view message() const { return text(text_offset, text_width); }
  std::span<char> message_chars() { return chars(text_offset, text_width); }
};
static_assert(sizeof(MessageBlock) == 260);

// Get field and set field: the layout of a panel's field record with a return slot in place of
// the record size, and room for a variable part of up to 9 999 bytes.
class FieldBlock : public ByteBlock<10157> {
 public:
  static constexpr std::size_t capacity_offset = 8;       // lengths member 4: variable part size
  static constexpr std::size_t item_lengths_offset = 10;  // nine members
  static constexpr std::size_t format_length_offset = 10;
  static constexpr std::size_t value_length_offset = 14;
  static constexpr std::size_t caption_length_offset = 22;
  static constexpr std::size_t numeric_offset = 32;
  static constexpr std::size_t field_id_offset = numeric_offset;
  static constexpr std::size_t text_offset = 84;
  static constexpr std::size_t field_name_offset = text_offset;
  static constexpr std::size_t option_codes_offset = text_offset + 30;
  static constexpr std::size_t variable_offset = 158;
  static constexpr std::size_t variable_room = 9999;
  static constexpr std::int16_t panel_capacity = 2000;
  static constexpr std::int16_t list_capacity = 9999;

  FieldBlock();
  // Ready for get field: numeric, text and variable parts and the item lengths zeroed.
  void prepare_get(std::int16_t field_id, std::int16_t capacity);
  std::int16_t field_id() const { return number(field_id_offset); }
  std::int16_t capacity() const { return number(capacity_offset); }
  void set_capacity(std::int16_t value) { set_number(capacity_offset, value); }
  std::int16_t item_length(int index) const {
    return number(item_lengths_offset + 2 * static_cast<std::size_t>(index));
  }
  void set_item_length(int index, std::int16_t value) {
    set_number(item_lengths_offset + 2 * static_cast<std::size_t>(index), value);
  }
  std::int16_t format_length() const { return number(format_length_offset); }
  std::int16_t value_length() const { return number(value_length_offset); }
  void set_value_length(std::int16_t v) { set_number(value_length_offset, v); }
  std::int16_t caption_length() const { return number(caption_length_offset); }
  std::string_view field_name() const { return text(field_name_offset, 30); }
  std::span<std::uint8_t> variable_part() {
    return std::span<std::uint8_t>(bytes_).subspan(variable_offset, variable_room);
  }
  std::span<const std::uint8_t> variable_part() const {
    return std::span<const std::uint8_t>(bytes_).subspan(variable_offset, variable_room);
  }
  // The bitmap change: the whole variable part becomes spaces, then eight spaces, the bitmap name
  // in 12 characters and the size tag. Every item length stays as get field returned it.
  void change_bitmap(std::string_view bitmap_name, std::string_view size_tag);
};
static_assert(sizeof(FieldBlock) == 10157);

// The conversation block of one panel with N fields and D bytes of field data, followed at the
// next even offset by the panel's field-id list (N 2-byte ids), which the lengths part does not
// cover but which fixes the order of the two per-field arrays.
class ConversationBlock {
 public:
  static constexpr std::size_t key_code_offset = 22;
  static constexpr std::size_t text_offset = 62;
  static constexpr std::size_t panel_name_offset = text_offset;
  static constexpr std::size_t field_name_offset = text_offset + 8;
  static constexpr std::size_t small_item_offset = 190;  // the 2-byte item before the field data
  static constexpr std::size_t field_data_offset = 192;

  static constexpr std::size_t block_size(std::size_t fields, std::size_t data_length) {
    return field_data_offset + data_length + 2 * fields;
  }
  static constexpr std::size_t id_list_offset(std::size_t fields, std::size_t data_length) {
    return (block_size(fields, data_length) + 1) / 2 * 2;
  }
  static constexpr std::size_t total_size(std::size_t fields, std::size_t data_length) {
    return id_list_offset(fields, data_length) + 2 * fields;
  }

  ConversationBlock(std::string_view panel_name, std::span<const std::int16_t> field_ids,
                    std::size_t data_length);

  std::size_t fields() const { return fields_; }
  std::size_t data_length() const { return data_length_; }
  // The block and the id list behind it, as handed to converse.
  std::span<std::uint8_t> bytes() { return bytes_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // Opening a window: zero everything between the lengths part and the field data and both
  // arrays, then write the panel name; the field data keeps its value.
  void reset();

  std::int16_t key_code() const;
  void set_key_code(std::int16_t value);
  std::string_view panel_name() const;
  std::string_view field_name() const;
  void set_field_name(std::string_view name);
  std::span<char> field_data();
  std::string_view field_data_text() const;
  void clear_small_item_first_byte() { bytes_[small_item_offset] = 0; }
  std::uint8_t small_item_first_byte() const { return bytes_[small_item_offset]; }
  // Entries are numbered by place, from 1, in the order of the field-id list.
  char state(std::size_t place) const;
  void set_state(std::size_t place, char code);
  char array_a(std::size_t place) const;
  std::int16_t field_id_at(std::size_t place) const;

 private:
  std::size_t state_offset() const { return field_data_offset + data_length_ + fields_; }
  std::size_t fields_;
  std::size_t data_length_;
  std::string panel_name_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zeq
