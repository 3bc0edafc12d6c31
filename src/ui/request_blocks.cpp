/*
 * Lays out the parameter blocks byte by byte. The constructors write the lengths parts; prepare,
 * clear, prepare_get and reset then bring the rest of a block to a known state, writing names and
 * ids only after the zeroing that would wipe them. ConversationBlock has no fixed size, so it
 * holds its bytes in a vector and works out its later offsets from the field count and data
 * length.
 */
#include "ui/request_blocks.h"

#include <algorithm>

namespace zeq {

namespace {

template <std::size_t N>
void write_lengths(ByteBlock<N>& block, std::size_t offset, std::initializer_list<std::int16_t> lengths) {
  for (std::int16_t value : lengths) {
    block.set_number(offset, value);
    offset += 2;
  }
}

}  // namespace

// The lengths stand behind the slot and the name here: 12 + 12 + 6 + 2 + 65 gives the block's 97
// bytes, and the last two members, 30 and 35, divide the 65.
NameBlock::NameBlock() { write_lengths(*this, lengths_offset, {12, 6, 2, 65, 30, 35}); }

WindowBlock::WindowBlock() { write_lengths(*this, 2, {10, 38, 38, 100, 100}); }

void WindowBlock::prepare(std::string_view panel_name) {
  zero(numeric_offset, size - numeric_offset);
  set_text(panel_name_offset, 8, panel_name);
}

MessageBlock::MessageBlock() { write_lengths(*this, 2, {12, 2, 4, 240, 60, 180}); }

void MessageBlock::clear() { zero(kind_offset, size - kind_offset); }

FieldBlock::FieldBlock() {
  write_lengths(*this, 2, {30, 52, 74, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 44});
}

void FieldBlock::prepare_get(std::int16_t field_id, std::int16_t capacity) {
  zero(numeric_offset, size - numeric_offset);
  // The item lengths lie in the lengths part, before numeric_offset, so the zeroing above does not
  // reach them. The last two lengths members, -1 and 44, are kept.
  for (int i = 0; i < 9; ++i) set_item_length(i, 0);
  set_capacity(capacity);
  set_number(field_id_offset, field_id);
}

void FieldBlock::change_bitmap(std::string_view bitmap_name, std::string_view size_tag) {
  auto part = variable_part();
  std::fill(part.begin(), part.end(), std::uint8_t{' '});
  set_text(variable_offset + 8, 12, bitmap_name);
  set_text(variable_offset + 20, size_tag.size(), size_tag);
}

// With 10 fields and 57 data bytes the block ends at 192 + 57 + 20 = 269, the id list starts at
// the even offset 270 and the total is 290. The panel name is not in the bytes until reset puts it
// there.
ConversationBlock::ConversationBlock(std::string_view panel_name,
                                     std::span<const std::int16_t> field_ids,
                                     std::size_t data_length)
    : fields_(field_ids.size()),
      data_length_(data_length),
      panel_name_(panel_name),
      bytes_(total_size(field_ids.size(), data_length), 0) {
  const std::int16_t lengths[] = {20, 40, 122, 6, 2, static_cast<std::int16_t>(data_length),
                                  static_cast<std::int16_t>(fields_), static_cast<std::int16_t>(fields_),
                                  0, 0};
  std::size_t at = 2;
  for (std::int16_t value : lengths) {
    le::store16(std::span<std::uint8_t>(bytes_).subspan(at, 2), value);
    at += 2;
  }
  at = id_list_offset(fields_, data_length_);
  for (std::int16_t id : field_ids) {
    le::store16(std::span<std::uint8_t>(bytes_).subspan(at, 2), id);
    at += 2;
  }
}

void ConversationBlock::reset() {
  std::fill(bytes_.begin() + 22, bytes_.begin() + static_cast<std::ptrdiff_t>(field_data_offset),
            std::uint8_t{0});
  // Both per-field arrays lie side by side, so one fill of 2 * fields_ bytes clears them and stops
  // short of the id list.
  auto arrays = bytes_.begin() + static_cast<std::ptrdiff_t>(field_data_offset + data_length_);
  std::fill(arrays, arrays + static_cast<std::ptrdiff_t>(2 * fields_), std::uint8_t{0});
  for (std::size_t i = 0; i < 8; ++i) {
    bytes_[panel_name_offset + i] = static_cast<std::uint8_t>(i < panel_name_.size() ? panel_name_[i] : ' ');
  }
}

std::int16_t ConversationBlock::key_code() const {
  return le::load16(std::span<const std::uint8_t>(bytes_).subspan(key_code_offset, 2));
}
void ConversationBlock::set_key_code(std::int16_t value) {
  le::store16(std::span<std::uint8_t>(bytes_).subspan(key_code_offset, 2), value);
}
std::string_view ConversationBlock::panel_name() const {
  return {reinterpret_cast<const char*>(bytes_.data()) + panel_name_offset, 8};
}
std::string_view ConversationBlock::field_name() const {
  return {reinterpret_cast<const char*>(bytes_.data()) + field_name_offset, 30};
}
void ConversationBlock::set_field_name(std::string_view name) {
  for (std::size_t i = 0; i < 30; ++i) {
    bytes_[field_name_offset + i] = static_cast<std::uint8_t>(i < name.size() ? name[i] : ' ');
  }
}
std::span<char> ConversationBlock::field_data() {
  return {reinterpret_cast<char*>(bytes_.data()) + field_data_offset, data_length_};
}
std::string_view ConversationBlock::field_data_text() const {
  return {reinterpret_cast<const char*>(bytes_.data()) + field_data_offset, data_length_};
}
// The states follow array a: with 10 fields and 57 data bytes, place 1 is at 192 + 57 + 10 = 259.
char ConversationBlock::state(std::size_t place) const {
  return static_cast<char>(bytes_[state_offset() + place - 1]);
}
void ConversationBlock::set_state(std::size_t place, char code) {
  bytes_[state_offset() + place - 1] = static_cast<std::uint8_t>(code);
}
char ConversationBlock::array_a(std::size_t place) const {
  return static_cast<char>(bytes_[field_data_offset + data_length_ + place - 1]);
}
std::int16_t ConversationBlock::field_id_at(std::size_t place) const {
  return le::load16(std::span<const std::uint8_t>(bytes_).subspan(
      id_list_offset(fields_, data_length_) + 2 * (place - 1), 2));
}

}  // namespace zeq
