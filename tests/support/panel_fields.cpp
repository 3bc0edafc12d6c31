/*
 * Builds panel definitions in memory and looks up single fields in them, both over one layout: a
 * 38-byte header, the panel record, static texts, the field records, an index of four bytes per
 * field id, and the id list. definition_with_fields() joins the records made by field_record() and
 * stores the part sizes in the header; fill_field_block() adds those sizes up again to find the
 * index and, through it, the record. An offset changed on one side has to change on the other.
 */
#include "support/panel_fields.h"

#include <algorithm>

#include "core/little_endian.h"

namespace zeq::testing {

namespace {

constexpr std::size_t header_size = 38;

// The bytes must already exist: neither helper grows the vector, so callers size it first.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::int32_t value) {
  le::store16(std::span<std::uint8_t>(out).subspan(at, 2), value);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  le::store32(std::span<std::uint8_t>(out).subspan(at, 4), value);
}

}  // namespace

// Goes from id to index entry to record, checking each position against the definition before
// reading there. The copy comes last, so a refusal leaves the block as it was. The block must hold
// at least its two-byte return slot.
bool fill_field_block(std::span<const std::uint8_t> definition, std::int16_t field_id,
                      std::span<std::uint8_t> block) {
  if (definition.size() < header_size || field_id < 1) return false;
  std::size_t panel_record = static_cast<std::uint16_t>(le::load16(definition.subspan(14, 2)));
  std::size_t static_texts = static_cast<std::uint16_t>(le::load16(definition.subspan(16, 2)));
  std::size_t index_size = static_cast<std::uint16_t>(le::load16(definition.subspan(20, 2)));
  std::size_t records = le::load32(definition.subspan(34, 4));
  std::size_t fields_start = header_size + panel_record + static_texts;
  std::size_t index_start = fields_start + records;
  std::size_t entry_at = index_start + 4 * static_cast<std::size_t>(field_id - 1);
  // Id 5 has its entry 16 bytes into the index, which must then be at least 20 bytes long.
  if (4 * static_cast<std::size_t>(field_id) > index_size || entry_at + 4 > definition.size()) return false;
  std::size_t entry = le::load32(definition.subspan(entry_at, 4));
  // Entries count from 1, which leaves 0 for an id without a field; entry 1 is the record right at
  // fields_start.
  if (entry == 0) return false;
  std::size_t record_at = fields_start + entry - 1;
  if (record_at + 2 > definition.size()) return false;
  std::size_t record_size = static_cast<std::uint16_t>(le::load16(definition.subspan(record_at, 2)));
  if (record_size < 2 || record_at + record_size > definition.size()) return false;
  // The record's size word is not copied, and a record longer than the block is cut to fit.
  std::size_t count = std::min(record_size - 2, block.size() - 2);
  std::copy_n(definition.begin() + static_cast<std::ptrdiff_t>(record_at + 2), count, block.begin() + 2);
  return true;
}

// The parts start at 2, 32, 84 and 158. With a format of 1 character, a value of 4, no caption and
// 3 spare bytes, the variable part is 8 bytes and the record 166, its size word included. Spare
// bytes are never written, so they stay zero.
std::vector<std::uint8_t> field_record(const FieldRecordSpec& spec) {
  std::size_t variable = spec.format.size() + spec.value.size() + spec.caption.size() + spec.spare;
  std::vector<std::uint8_t> out(2 + 30 + 52 + 74 + variable, 0);
  put16(out, 0, static_cast<std::int32_t>(out.size()));
  const std::int32_t lengths[] = {30, 52, 74, static_cast<std::int32_t>(variable),
                                  static_cast<std::int32_t>(spec.format.size()), 0,
                                  static_cast<std::int32_t>(spec.value.size()), 0, 0, 0,
                                  static_cast<std::int32_t>(spec.caption.size()), 0, 0, -1, 44};
  std::size_t at = 2;
  for (std::int32_t value : lengths) {
    put16(out, at, value);
    at += 2;
  }
  put16(out, 32, spec.id);
  std::string name = spec.name;
  name.resize(30, ' ');
  std::copy(name.begin(), name.end(), out.begin() + 84);
  at = 158;
  for (const std::string* item : {&spec.format, &spec.value, &spec.caption}) {
    std::copy(item->begin(), item->end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    at += item->size();
  }
  return out;
}

// Ids must be 1 or more, as each one picks index slot id - 1. Ids 2 and 5 with records of 166 and
// 160 bytes give a 20-byte index holding 0, 1, 0, 0, 167. If two fields share an id, the index
// keeps the later one.
std::vector<std::uint8_t> definition_with_fields(std::string_view panel_name,
                                                 const std::vector<FieldRecordSpec>& fields) {
  std::vector<std::vector<std::uint8_t>> records;
  std::int16_t highest = 0;
  std::size_t records_size = 0;
  for (const FieldRecordSpec& spec : fields) {
    records.push_back(field_record(spec));
    records_size += records.back().size();
    highest = std::max(highest, spec.id);
  }
  constexpr std::size_t panel_record = 2;
  std::size_t index_size = 4 * static_cast<std::size_t>(highest);
  // The static texts' size at 16 is left zero, so the records start directly behind the panel
  // record, at 40.
  std::vector<std::uint8_t> out(header_size + panel_record, 0);
  std::string name(panel_name);
  name.resize(8, ' ');
  std::copy(name.begin(), name.end(), out.begin() + 2);
  put16(out, 12, 12);
  put16(out, 14, panel_record);
  put16(out, 20, static_cast<std::int32_t>(index_size));
  put16(out, 22, static_cast<std::int32_t>(2 * fields.size()));
  put32(out, 34, static_cast<std::uint32_t>(records_size));
  put16(out, header_size, panel_record);

  std::vector<std::uint32_t> index(static_cast<std::size_t>(highest), 0);
  std::size_t offset = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    index[static_cast<std::size_t>(fields[i].id - 1)] = static_cast<std::uint32_t>(1 + offset);
    offset += records[i].size();
    out.insert(out.end(), records[i].begin(), records[i].end());
  }
  for (std::uint32_t entry : index) {
    out.resize(out.size() + 4);
    put32(out, out.size() - 4, entry);
  }
  for (const FieldRecordSpec& spec : fields) {
    out.resize(out.size() + 2);
    put16(out, out.size() - 2, spec.id);
  }
  // Set last because it depends on the final size, id list included.
  put32(out, 30, static_cast<std::uint32_t>(out.size() - 10));
  return out;
}

}  // namespace zeq::testing
