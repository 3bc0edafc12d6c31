/*
 * Decodes a panel definition and the font and colour tables behind it into a model, refusing it at
 * the first inconsistency. The header supplies the size of each part; the parts are cut out in
 * order, and each gets its own reader. All readers write to one error string, so a failure in any
 * of them stops the later stages. Reads return zero or empty values after a bounds failure, which
 * is why the error state has to be tested before a value is relied on. The caller gets either a
 * complete model or nothing.
 */
#include "platform/sp2/panel_reader.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "core/little_endian.h"

namespace zeq::sp2 {

namespace {

// Bounds-checked reads over one part of the definition; the first failure is kept.
class Reader {
 public:
  // The error is held by reference and must outlive the reader. Readers built on the same string
  // share one state: when one fails, ok() turns false for the others as well.
  Reader(std::span<const std::uint8_t> bytes, std::string& error) : bytes_(bytes), error_(error) {}

  bool ok() const { return error_.empty(); }
  std::size_t size() const { return bytes_.size(); }
  // Always returns false, so a check can record its message and return in one statement.
  bool fail(std::string what) {
    if (error_.empty()) error_ = std::move(what);
    return false;
  }
  bool has(std::size_t offset, std::size_t count, std::string_view what) {
    // Compares with the space left instead of adding offset and count, as that sum could wrap
    // around. The first test keeps the subtraction from going below zero.
    if (offset <= bytes_.size() && count <= bytes_.size() - offset) return true;
    return fail(std::string(what) + " runs past the end of the definition");
  }
  std::int16_t number(std::size_t offset, std::string_view what) {
    return has(offset, 2, what) ? le::load16(bytes_.subspan(offset, 2)) : 0;
  }
  std::uint32_t number32(std::size_t offset, std::string_view what) {
    return has(offset, 4, what) ? le::load32(bytes_.subspan(offset, 4)) : 0;
  }
  std::string text(std::size_t offset, std::size_t count, std::string_view what) {
    if (!has(offset, count, what)) return {};
    return std::string(reinterpret_cast<const char*>(bytes_.data()) + offset, count);
  }
  std::span<const std::uint8_t> slice(std::size_t offset, std::size_t count, std::string_view what) {
    if (!has(offset, count, what)) return {};
    return bytes_.subspan(offset, count);
  }
  // A size member: never negative.
  std::size_t size_at(std::size_t offset, std::string_view what) {
    // A negative number becomes 0 along with the failure; converted directly, it would turn into
    // an enormous size.
    std::int16_t value = number(offset, what);
    if (value < 0) fail(std::string(what) + " is negative");
    return value < 0 ? 0 : static_cast<std::size_t>(value);
  }
  bool expect(std::size_t offset, std::int16_t wanted, std::string_view what) {
    std::int16_t value = number(offset, what);
    // False after any earlier failure too, even when this value matches, because a failed read
    // also yields 0 and could equal a wanted 0.
    if (!ok()) return false;
    if (value == wanted) return true;
    return fail(std::string(what) + " is " + std::to_string(value) + ", not " + std::to_string(wanted));
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::string& error_;
};

std::string up_to_zero(std::string text) {
  std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// Panel record: size, lengths (24), numeric part (40), text part (76), variable part.
void read_panel_record(Reader& in, PanelModel& panel) {
  // Each offset is the end of the part before it: 2 + 24 = 26, then 26 + 40 + 76 = 142. The three
  // size checks below are what make these constants hold.
  constexpr std::size_t lengths = 2, numeric = 26, variable = 142;
  std::size_t record_size = in.size_at(0, "panel record size");
  in.expect(lengths, 24, "panel lengths part size");
  in.expect(lengths + 2, 40, "panel numeric part size");
  in.expect(lengths + 4, 76, "panel text part size");
  std::size_t variable_size = in.size_at(lengths + 6, "panel variable part size");
  std::size_t description_length = in.size_at(lengths + 8, "panel description length");
  std::size_t title_length = in.size_at(lengths + 10, "panel title length");
  std::size_t editing_size = in.size_at(lengths + 12, "panel editing keys size");
  std::size_t exit_size = in.size_at(lengths + 14, "panel exit keys size");
  // One test is enough for the whole batch above, since the first error stays recorded.
  if (!in.ok()) return;
  // The size the header gave this part, the size stored in the record and the sum of its parts
  // must be equal: a variable part of 58 needs 200 in both places.
  if (record_size != in.size() || record_size != variable + variable_size) {
    in.fail("panel record size does not match its parts");
    return;
  }
  if (editing_size % 2 != 0 || exit_size % 2 != 0) {
    in.fail("panel key lists are not whole keys");
    return;
  }
  // The items may be smaller than the variable part but not larger. Each size is at most 32767, so
  // the sum cannot overflow.
  if (description_length + title_length + editing_size + exit_size > variable_size) {
    in.fail("panel items overrun the panel's variable part");
    return;
  }
  panel.width = in.number(numeric, "panel width");
  panel.height = in.number(numeric + 2, "panel height");
  panel.field_data_length = in.number(numeric + 12, "panel field data length");
  panel.default_font_id = in.number(numeric + 16, "panel default font");
  // Reading goes on after these failures; the recorded error makes the caller discard the partly
  // filled panel.
  if (panel.width <= 0 || panel.height <= 0) in.fail("panel has no size");
  if (panel.field_data_length < 0) in.fail("panel field data length is negative");
  // The four items lie back to back without offsets of their own, so they must be taken in this
  // order: description, title, editing keys, exit keys.
  std::size_t at = variable;
  panel.description = in.text(at, description_length, "panel description");
  at += description_length;
  panel.title = in.text(at, title_length, "panel title");
  at += title_length;
  for (std::size_t i = 0; i < editing_size; i += 2) panel.editing_keys.push_back(in.number(at + i, "editing key"));
  at += editing_size;
  for (std::size_t i = 0; i < exit_size; i += 2) panel.exit_keys.push_back(in.number(at + i, "exit key"));
}

// Static text records: size, lengths (10), numeric part (12), text part (4), the text.
void read_static_texts(Reader& in, PanelModel& panel) {
  std::size_t at = 0;
  while (in.ok() && at < in.size()) {
    std::size_t record_size = in.size_at(at, "static text record size");
    if (!in.ok()) return;
    // The fixed parts take 2 + 10 + 12 + 4 = 28 bytes. The lower bound also guarantees that the
    // loop moves forward, as a record size of 0 would repeat forever.
    if (record_size < 28 || record_size > in.size() - at) {
      in.fail("static text record size is out of bounds");
      return;
    }
    in.expect(at + 2, 10, "static text lengths part size");
    in.expect(at + 4, 12, "static text numeric part size");
    in.expect(at + 6, 4, "static text text part size");
    std::size_t variable_size = in.size_at(at + 8, "static text variable part size");
    std::size_t text_length = in.size_at(at + 10, "static text length");
    if (!in.ok()) return;
    // The text may be shorter than the variable part: 10 characters in a variable part of 12 pass,
    // in a record of 40.
    if (record_size != 28 + variable_size || text_length > variable_size) {
      in.fail("static text record size does not match its parts");
      return;
    }
    StaticText text;
    text.style = in.number(at + 12, "static text style");
    text.row = in.number(at + 14, "static text row");
    text.column = in.number(at + 16, "static text column");
    text.width = in.number(at + 18, "static text width");
    text.height = in.number(at + 20, "static text height");
    text.font_id = in.number(at + 22, "static text font");
    text.text = in.text(at + 28, text_length, "static text");
    panel.texts.push_back(std::move(text));
    // Steps by the record size, not the text length, so spare bytes after the text are skipped.
    at += record_size;
  }
}

// Field records, then the field index and the field-id list that address them.
void read_fields(Reader& records, Reader& index, Reader& id_list, PanelModel& panel, std::string& error) {
  std::vector<std::size_t> offsets;
  std::size_t at = 0;
  while (records.ok() && at < records.size()) {
    std::size_t record_size = records.size_at(at, "field record size");
    if (!records.ok()) return;
    // Checked before the slice is copied. The minimum also keeps the loop advancing, and the
    // decoder repeats its own stricter test of the size.
    if (record_size < field_layout::variable_offset || record_size > records.size() - at) {
      records.fail("field record size is out of bounds");
      return;
    }
    auto bytes = records.slice(at, record_size, "field record");
    std::string why;
    auto field = decode_field_record(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), &why);
    if (!field) {
      records.fail(why);
      return;
    }
    // Kept in step with the fields: entry i is the offset of field i's record, which the index
    // check below relies on.
    offsets.push_back(at);
    panel.fields.push_back(std::move(*field));
    at += record_size;
  }
  if (!error.empty()) return;

  std::set<std::int16_t> ids;
  std::int16_t highest = 0;
  for (const Field& field : panel.fields) {
    // The insertion reports false for an id already seen. Positive ids are needed because id - 1
    // is used as a position below.
    if (field.id <= 0 || !ids.insert(field.id).second) {
      index.fail("field ids are not positive and distinct");
      return;
    }
    highest = std::max(highest, field.id);
  }
  // Four bytes for each id up to the highest, used or not: a highest id of 5 needs 20 bytes, and a
  // panel without fields an empty index.
  if (index.size() != 4 * static_cast<std::size_t>(highest)) {
    index.fail("field index does not cover the ids 1 to the highest");
    return;
  }
  // Index entries are record offsets counted from 1, with 0 for an id no field has. Ids 1 and 3
  // with records at 0 and 170 must give 1, 0 and 171.
  std::vector<std::uint32_t> expected(static_cast<std::size_t>(highest), 0);
  for (std::size_t i = 0; i < panel.fields.size(); ++i) {
    expected[static_cast<std::size_t>(panel.fields[i].id) - 1] = static_cast<std::uint32_t>(offsets[i] + 1);
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (index.number32(4 * i, "field index") != expected[i]) {
      index.fail("field index member " + std::to_string(i + 1) + " does not point at its field");
      return;
    }
  }

  if (id_list.size() != 2 * panel.fields.size()) {
    id_list.fail("field-id list does not hold one id per field");
    return;
  }
  for (std::size_t i = 0; i < panel.fields.size(); ++i) {
    std::int16_t id = id_list.number(2 * i, "field-id list");
    // The list has to repeat the ids in record order, so that a position in it is also a position
    // among the fields.
    if (id != panel.fields[i].id) {
      id_list.fail("field-id list is not in the order of the field records");
      return;
    }
    panel.field_ids.push_back(id);
  }
}

// A table after the definition: return slot, tag (8), size (counting itself), records.
// Returns the records' bytes.
std::span<const std::uint8_t> read_table_frame(Reader& in, std::size_t at, std::string_view tag,
                                               std::size_t& table_size) {
  std::string name(tag);
  std::string stored = in.text(at + 2, 8, name + " tag");
  if (in.ok() && stored != tag) in.fail(name + " is missing");
  std::size_t size = in.size_at(at + 10, name + " size");
  if (!in.ok()) return {};
  // The size includes its own two bytes; a smaller value would wrap the subtraction below.
  if (size < 2) {
    in.fail(name + " size is too small");
    return {};
  }
  // The slot and tag take 10 bytes ahead of the size. For one font record of 52 bytes the size is
  // 54, the records start at 12 and the whole table takes 64. The output is set only on this path,
  // so callers test for an error before using it.
  table_size = 10 + size;
  return in.slice(at + 12, size - 2, name);
}

void read_fonts(Reader& in, PanelModel& panel) {
  std::size_t at = 0;
  while (in.ok() && at < in.size()) {
    std::size_t record_size = in.size_at(at, "font record size");
    if (!in.ok()) return;
    if (record_size < 10 || record_size > in.size() - at) {
      in.fail("font record size is out of bounds");
      return;
    }
    in.expect(at + 2, 8, "font lengths part size");
    std::size_t numeric_size = in.size_at(at + 4, "font numeric part size");
    in.expect(at + 6, 6, "font flags size");
    in.expect(at + 8, 30, "font face size");
    if (!in.ok()) return;
    // The numeric part may be longer than the three members read here, but not shorter. The 36 is
    // 6 flag bytes plus 30 for the face, so the smallest record is 52 bytes.
    if (numeric_size < 6 || record_size != 10 + numeric_size + 36) {
      in.fail("font record size does not match its parts");
      return;
    }
    FontSpec font;
    font.id = in.number(at + 10, "font id");
    font.width = in.number(at + 12, "font width");
    font.height = in.number(at + 14, "font height");
    // Located from the stored numeric size, since a longer numeric part pushes the flags and face
    // further back.
    auto flags = in.slice(at + 10 + numeric_size, 6, "font flags");
    std::copy(flags.begin(), flags.end(), font.flags.begin());
    font.face = up_to_zero(in.text(at + 16 + numeric_size, 30, "font face"));
    panel.fonts.push_back(std::move(font));
    at += record_size;
  }
}

void read_colours(Reader& in, PanelModel& panel) {
  std::size_t at = 0;
  while (in.ok() && at < in.size()) {
    std::size_t record_size = in.size_at(at, "colour record size");
    if (!in.ok()) return;
    if (record_size < 10 || record_size > in.size() - at) {
      in.fail("colour record size is out of bounds");
      return;
    }
    in.expect(at + 2, 8, "colour lengths part size");
    std::size_t numeric_size = in.size_at(at + 4, "colour numeric part size");
    std::size_t text_size = in.size_at(at + 6, "colour specifications size");
    std::size_t name_length = in.size_at(at + 8, "colour name length");
    if (!in.ok()) return;
    // The parts must fill the record exactly, with no spare bytes. Only the id is read from the
    // numeric part; whatever follows it there is skipped.
    if (numeric_size < 2 || record_size != 10 + numeric_size + text_size + name_length) {
      in.fail("colour record size does not match its parts");
      return;
    }
    ColourSpec colour;
    colour.id = in.number(at + 10, "colour id");
    auto specifications = in.slice(at + 10 + numeric_size, text_size, "colour specifications");
    colour.specifications.assign(specifications.begin(), specifications.end());
    colour.name = up_to_zero(in.text(at + 10 + numeric_size + text_size, name_length, "colour name"));
    panel.colours.push_back(std::move(colour));
    at += record_size;
  }
}

}  // namespace

std::optional<PanelModel> read_panel_definition(std::span<const std::uint8_t> definition, std::string* why) {
  std::string error;
  Reader in(definition, error);
  PanelModel panel;

  constexpr std::size_t header_size = 38;
  // With the whole header known to be present, the header reads below can fail only on their
  // values, not on their bounds.
  if (!in.has(0, header_size, "header")) {
    if (why) *why = error;
    return std::nullopt;
  }
  panel.name = in.text(2, 8, "panel name");
  in.expect(10, 0, "header member 10");
  in.expect(12, 12, "header member 12");
  in.expect(18, 0, "header member 18");
  in.expect(26, 0, "header member 26");
  std::size_t panel_size = in.size_at(14, "panel record size");
  std::size_t texts_size = in.size_at(16, "static texts size");
  std::size_t index_size = in.size_at(20, "field index size");
  std::size_t id_list_size = in.size_at(22, "field-id list size");
  std::size_t extra_list_size = in.size_at(24, "extra list size");
  std::size_t extra_record_size = in.size_at(28, "extra record size");
  // These two sizes are 32 bits wide, unlike the others, so they can exceed 32767.
  std::uint32_t counted_size = in.number32(30, "definition size");
  std::uint32_t fields_size = in.number32(34, "field records size");

  // The parts in their order, each checked to lie inside the definition.
  std::size_t at = header_size;
  // Each call takes the bytes at the current position and moves past them, so the order of the
  // calls is the layout. The position also moves after a failure, when it no longer matters.
  auto part = [&](std::size_t size, std::string_view what) {
    std::span<const std::uint8_t> bytes = in.slice(at, size, what);
    at += size;
    return bytes;
  };
  // Tested before the size is added to the position; after any error the call below takes 0 bytes
  // instead.
  if (in.ok() && fields_size > definition.size()) in.fail("field records run past the end of the definition");
  auto panel_bytes = part(panel_size, "panel record");
  auto texts_bytes = part(texts_size, "static text records");
  auto fields_bytes = part(in.ok() ? fields_size : 0, "field records");
  auto index_bytes = part(index_size, "field index");
  auto id_list_bytes = part(id_list_size, "field-id list");
  auto extra_list_bytes = part(extra_list_size, "extra list");
  auto extra_record_bytes = part(extra_record_size, "extra record");
  // The stored size leaves out the first 10 bytes: parts that end at 1000 need a stored 990. The
  // font and colour tables come later and are not counted.
  if (in.ok() && counted_size != at - 10) in.fail("definition size does not match its parts");

  if (in.ok()) {
    Reader panel_in(panel_bytes, error);
    read_panel_record(panel_in, panel);
  }
  if (in.ok()) {
    Reader texts_in(texts_bytes, error);
    read_static_texts(texts_in, panel);
  }
  if (in.ok()) {
    Reader fields_in(fields_bytes, error), index_in(index_bytes, error), id_list_in(id_list_bytes, error);
    read_fields(fields_in, index_in, id_list_in, panel, error);
  }
  if (in.ok() && extra_list_size % 2 != 0) in.fail("extra list is not whole members");
  if (in.ok()) {
    Reader extra_in(extra_list_bytes, error);
    for (std::size_t i = 0; i < extra_list_size; i += 2) panel.extra_list.push_back(extra_in.number(i, "extra list"));
    panel.extra_record.assign(extra_record_bytes.begin(), extra_record_bytes.end());
    // An extra record is optional, but when present it must begin with its own size.
    if (extra_record_size > 0) {
      Reader record_in(extra_record_bytes, error);
      if (record_in.size_at(0, "extra record size") != extra_record_size) {
        record_in.fail("extra record size does not match its part");
      }
    }
  }
  if (in.ok()) {
    // The record says how many fields the panel has.
    Reader panel_in(panel_bytes, error);
    // The count is in the panel record's numeric part, at 26 + 8, but can be compared only now
    // that the field records are decoded.
    if (panel_in.number(26 + 8, "panel field count") != static_cast<std::int16_t>(panel.fields.size())) {
      panel_in.fail("panel field count does not match its field records");
    }
  }
  if (in.ok()) {
    std::size_t font_table_size = 0;
    // The position stands at the end of the last part, where the font table must begin.
    auto fonts = read_table_frame(in, at, "fontsrec", font_table_size);
    if (in.ok()) {
      Reader fonts_in(fonts, error);
      read_fonts(fonts_in, panel);
      // Moves to the colour table, which has to follow the font table directly.
      at += font_table_size;
    }
  }
  if (in.ok()) {
    std::size_t colour_table_size = 0;
    auto colours = read_table_frame(in, at, "colorrec", colour_table_size);
    if (in.ok()) {
      Reader colours_in(colours, error);
      read_colours(colours_in, panel);
    }
  }
  // Failures from every stage end here, and the reason handed out is the first one recorded.
  if (!in.ok()) {
    if (why) *why = error;
    return std::nullopt;
  }
  return panel;
}

}  // namespace zeq::sp2
