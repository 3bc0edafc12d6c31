#include "platform/sp2/field_block.h"

#include <algorithm>
#include <limits>

#include "core/little_endian.h"

namespace zeq::sp2 {

namespace L = field_layout;

namespace {

constexpr std::size_t capacity_offset = L::lengths_offset + 2 * L::variable_size_member;

}  // namespace

std::optional<std::int16_t> requested_field_id(std::span<const std::uint8_t> block) {
  if (block.size() < L::variable_offset) return std::nullopt;
  return le::load16(block.subspan(L::numeric_offset, 2));
}

FieldTransfer fill_field_block(const Field& field, std::span<std::uint8_t> block) {
  if (block.size() < L::variable_offset) return FieldTransfer::block_too_short;
  std::int16_t capacity = le::load16(block.subspan(capacity_offset, 2));
  std::size_t room = std::min<std::size_t>(capacity < 0 ? 0 : static_cast<std::size_t>(capacity),
                                           block.size() - L::variable_offset);
  if (field.record.size() < L::variable_offset) return FieldTransfer::malformed;
  std::size_t variable_size = field.record.size() - L::variable_offset;
  if (variable_size > room) return FieldTransfer::over_capacity;
  std::copy(field.record.begin() + L::lengths_offset, field.record.end(), block.begin() + L::lengths_offset);
  return FieldTransfer::done;
}

std::optional<Field> field_from_block(std::span<const std::uint8_t> block, FieldTransfer* why) {
  auto fail = [&](FieldTransfer reason) -> std::optional<Field> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (block.size() < L::variable_offset) return fail(FieldTransfer::block_too_short);
  std::int16_t variable_size = le::load16(block.subspan(capacity_offset, 2));
  if (variable_size < 0) return fail(FieldTransfer::malformed);
  std::size_t record_size = L::variable_offset + static_cast<std::size_t>(variable_size);
  if (record_size > block.size()) return fail(FieldTransfer::over_capacity);
  if (record_size > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) {
    return fail(FieldTransfer::over_capacity);
  }
  std::vector<std::uint8_t> record(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(record_size));
  le::store16(std::span<std::uint8_t>(record).subspan(0, 2), static_cast<std::int32_t>(record_size));
  auto field = decode_field_record(std::move(record));
  if (!field) return fail(FieldTransfer::malformed);
  if (why) *why = FieldTransfer::done;
  return field;
}

}  // namespace zeq::sp2
