// Test-only: small panel definitions holding just the field records a test needs, and the get
// field answer for them. The toolkit's own reader refuses such a definition (it has no font or
// colour table), so the scripted toolkit answers from them through fill_field_block.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeq::testing {

// Copies the record of the field with this id (lengths part, numeric, text and variable parts)
// into a field block behind its return slot. False, and the block untouched, when the definition
// has no such field or is too short to hold one.
bool fill_field_block(std::span<const std::uint8_t> definition, std::int16_t field_id,
                      std::span<std::uint8_t> block);

struct FieldRecordSpec {
  std::int16_t id = 0;
  std::string name;
  std::string format;
  std::string value;
  std::string caption;
  std::size_t spare = 0;  // zero bytes behind the items, inside the variable part
};

// A field record in the stored layout: record size, lengths part (30, 52, 74, variable part size,
// format length, 0, value length, 0, 0, 0, caption length, 0, 0, -1, 44), numeric part with the id
// first, text part with the name, variable part format, value, caption.
std::vector<std::uint8_t> field_record(const FieldRecordSpec& spec);

// A definition holding only what get field reads: the header, an empty panel record, the field
// records, the field index and the field-id list.
std::vector<std::uint8_t> definition_with_fields(std::string_view panel_name,
                                                 const std::vector<FieldRecordSpec>& fields);

}  // namespace zeq::testing
