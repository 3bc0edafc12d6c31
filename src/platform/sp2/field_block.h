// Get field and set field: a field block is the layout of the field's record, with a return slot
// in place of the record size and room for a variable part of up to the block's capacity.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/sp2/panel_model.h"

namespace zeq::sp2 {

enum class FieldTransfer { done, block_too_short, over_capacity, malformed };

// The field id the block asks for (the first numeric member); nothing when the block is too short.
std::optional<std::int16_t> requested_field_id(std::span<const std::uint8_t> block);

// Get field: the block receives the field's lengths part (the variable part size and the item
// lengths included), numeric part, text part and variable part. The capacity is the variable part
// size the caller has room for; a field whose variable part is larger is not written at all.
FieldTransfer fill_field_block(const Field& field, std::span<std::uint8_t> block);

// Set field: the field record the block holds, its variable part as large as the block's variable
// part size says (a new list value changes it), the items laid out by their lengths.
std::optional<Field> field_from_block(std::span<const std::uint8_t> block, FieldTransfer* why = nullptr);

}  // namespace zeq::sp2
