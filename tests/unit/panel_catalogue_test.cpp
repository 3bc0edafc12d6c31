// The stored panel definitions, read back byte by byte at the offsets of the stored layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/little_endian.h"
#include "core/windows1252.h"
#include "ui/panels.h"

namespace zeq {
namespace {

using namespace zeq::literals;
using Bytes = std::vector<std::uint8_t>;

// Takes a byte offset and gives a signed value, so the stored bytes FF FF read as -1. Span's
// subspan does not check its range, so at + 2 has to lie within the bytes.
std::int16_t n16(const Bytes& bytes, std::size_t at) { return le::load16(std::span(bytes).subspan(at, 2)); }
std::uint32_t n32(const Bytes& bytes, std::size_t at) { return le::load32(std::span(bytes).subspan(at, 4)); }
// Reads count neighbouring 16-bit values, two bytes apart, so that a whole row of the layout is
// compared in one expectation and a failure prints the full row.
std::vector<std::int16_t> n16s(const Bytes& bytes, std::size_t at, std::size_t count) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(n16(bytes, at + 2 * i));
  return out;
}
// The length is passed explicitly, so zero bytes inside the range stay in the string and can be
// compared.
std::string text(const Bytes& bytes, std::size_t at, std::size_t count) {
  return {reinterpret_cast<const char*>(bytes.data()) + at, count};
}
// A count of 0 gives true, which the padding checks need when a part has no surplus bytes.
bool all_zero(const Bytes& bytes, std::size_t at, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[at + i] != 0) return false;
  }
  return true;
}

// Where each part starts, from the sizes in the header.
struct Parts {
  // The header takes 38 bytes, ending with the 32-bit total at offset 34, so the panel record has
  // a fixed start. The remaining offsets are set by the constructor.
  std::size_t panel = 38, texts, fields, index, id_list, extra_list, extra_record, fonts, colours, end;
  std::vector<std::size_t> field_records;  // offset of each field record, in record order

  // Each part starts where the one before it ends, so the assignments have to stay in this order.
  // For the installed versions panel, a record of 218 bytes puts the texts at 38 + 218 = 256, and
  // 208 bytes of texts put the fields at 464.
  explicit Parts(const Bytes& d) {
    texts = panel + static_cast<std::size_t>(n16(d, 14));
    fields = texts + static_cast<std::size_t>(n16(d, 16));
    // The total of the field records is stored in 32 bits, unlike the sizes of the other parts,
    // which take 16.
    index = fields + n32(d, 34);
    id_list = index + static_cast<std::size_t>(n16(d, 20));
    extra_list = id_list + static_cast<std::size_t>(n16(d, 22));
    extra_record = extra_list + static_cast<std::size_t>(n16(d, 24));
    fonts = extra_record + static_cast<std::size_t>(n16(d, 28));
    // A table has ten bytes ahead of its length, and the length counts its own two bytes. A font
    // table with length 2014 therefore ends 10 + 2014 = 2024 bytes after its start.
    colours = fonts + 10 + static_cast<std::size_t>(n16(d, fonts + 10));
    end = colours + 10 + static_cast<std::size_t>(n16(d, colours + 10));
    // Each field record opens with its own total length, so the walk goes from length to length
    // until it reaches the index. It needs a length above zero in each record to move on.
    for (std::size_t at = fields; at < index; at += static_cast<std::size_t>(n16(d, at))) {
      field_records.push_back(at);
    }
  }
  // Places count from 1, as in the stored records. A place of 0 or one past the last field makes
  // at() throw instead of giving a wrong offset.
  std::size_t field(std::size_t place) const { return field_records.at(place - 1); }
};

// Compared position by position with 18 stored values (36 bytes), so the zeros are entries of the
// list and cannot be dropped.
const std::vector<std::int16_t> editing_keys = {331, 333, 328, 336, 9,   271, 0,   0,   339,
                                                8,   0,   338, 327, 335, 329, 337, 371, 372};

// What one stored definition should hold. The sizes are written out as numbers, not computed from
// the other members, so that the tests can check them against the bytes and against each other.
struct PanelCase {
  Panel panel;
  std::string name, description;
  std::size_t record_size, variable_part;
  // The field ids stand in the order of the field records: the id at position 0 belongs to place
  // 1. Changing the order changes what the index, the id list and the place numbers are expected
  // to hold.
  std::vector<std::int16_t> exit_keys, field_ids;
  std::int16_t data_length;
  // Zero means that the definition has no such part; the part after it then starts at the same
  // offset.
  std::size_t texts_size, extra_list_size, extra_record_size;
};

// The texts size of the first panel is spelled out as five records of 28 fixed bytes plus the text
// lengths rounded up to even: 140 + 38 + 10 + 4 + 10 + 6 = 208.
const PanelCase panel_cases[] = {
    {Panel::installed_versions, "PSETUP  ", "Setup", 218, 76, {13, 27, 317, 15, 3, 316}, {8, 2, 3, 1, 4, 6, 23, 26, 5},
     57, 5 * 28 + 38 + 10 + 4 + 10 + 6, 2, 76},
    {Panel::component, "PSETACT ", "", 216, 74, {13, 27, 315, 15, 3, 317, 281, 286, 275}, {5, 7, 3, 1, 4, 2},
     0, 0, 0, 0},
    {Panel::country, "PSETPAI ", "Pais", 224, 82, {13, 27, 315, 15, 3, 317, 281, 286, 306, 290},
     {2, 7, 10, 3, 1, 4, 5, 6, 9}, 0, 0, 0, 0},
    {Panel::language_runtime, "PSETLNG ", "Linguagem Mf/Rm", 234, 92, {13, 27, 315, 15, 3, 317, 306, 275, 286},
     {2, 7, 10, 5, 9, 3, 1, 6, 8}, 0, 0, 0, 0},
    {Panel::runtime_only, "PSETRUN ", "Runtime Mf/Rm", 230, 88, {13, 27, 315, 15, 3, 317, 306, 275},
     {2, 7, 10, 3, 1, 6, 9}, 0, 0, 0, 0},
};

TEST(PanelCatalogue, HeaderCountsEveryPart) {
  for (const PanelCase& c : panel_cases) {
    SCOPED_TRACE(c.name);
    const Bytes& d = panel_definition(c.panel);
    Parts parts(d);
    // The index has one 4-byte member for each id up to the highest, whether used or not. Highest
    // id 26 gives 104 bytes, while the id list takes 2 bytes for each of the nine fields, 18 in
    // all.
    std::int16_t highest = *std::max_element(c.field_ids.begin(), c.field_ids.end());
    EXPECT_EQ(n16(d, 0), 0);
    EXPECT_EQ(text(d, 2, 8), c.name);
    EXPECT_EQ(n16s(d, 10, 10),
              (std::vector<std::int16_t>{0, 12, static_cast<std::int16_t>(c.record_size),
                                         static_cast<std::int16_t>(c.texts_size), 0,
                                         static_cast<std::int16_t>(4 * highest),
                                         static_cast<std::int16_t>(2 * c.field_ids.size()),
                                         static_cast<std::int16_t>(c.extra_list_size), 0,
                                         static_cast<std::int16_t>(c.extra_record_size)}));
    // This total leaves out ten bytes of what precedes the font table, so it equals the table's
    // offset minus 10.
    EXPECT_EQ(n32(d, 30), parts.fonts - 10);
    // The field records fill exactly their stated total, one record per field.
    EXPECT_EQ(parts.field_records.size(), c.field_ids.size());
    // Parts adds up stored lengths only, so ending exactly at the size of the data shows that no
    // part is too long, too short or followed by stray bytes.
    EXPECT_EQ(parts.end, d.size());
  }
}

TEST(PanelCatalogue, PanelRecord) {
  for (const PanelCase& c : panel_cases) {
    SCOPED_TRACE(c.name);
    const Bytes& d = panel_definition(c.panel);
    const std::size_t at = Parts(d).panel;
    const auto n = static_cast<std::int16_t>(c.field_ids.size());
    EXPECT_EQ(n16(d, at), static_cast<std::int16_t>(c.record_size));
    // The fixed part is 2 bytes of record length, 24 of lengths, 40 of numbers and 76 of text: 2 +
    // 24 + 40 + 76 = 142. With 76 variable bytes the first panel reaches 218.
    EXPECT_EQ(c.record_size, 142 + c.variable_part);
    // The row opens with the sizes of the three fixed parts and of the variable part, followed by
    // the sizes of the items within the variable part: description, the 20-character title, 36
    // bytes of editing keys and two bytes for each exit key.
    EXPECT_EQ(n16s(d, at + 2, 12),
              (std::vector<std::int16_t>{24, 40, 76, static_cast<std::int16_t>(c.variable_part),
                                         static_cast<std::int16_t>(c.description.size()), 20, 36,
                                         static_cast<std::int16_t>(2 * c.exit_keys.size()), 0, 0, 0, 0}));
    // The number of fields is stored twice, side by side, and both copies have to follow when a
    // field is added or removed.
    EXPECT_EQ(n16s(d, at + 26, 20), (std::vector<std::int16_t>{685, 500, 10, 77, n, n, c.data_length, 0, 27, 0,
                                                               -1, 0, 0, 0, 0, 0, 0, 1, 1, 0}));
    // The text part begins after the record length, the 12 lengths and the 20 numbers: 2 + 24 + 40
    // = 66.
    const std::size_t text_part = at + 66;
    EXPECT_EQ(text(d, text_part, 8), c.name);
    // The first 8 bytes are the name, checked above. Of the other 68, just offsets 19 and 66 are
    // set, and the loop pins the rest to zero.
    for (std::size_t i = 8; i < 76; ++i) {
      std::uint8_t expected = i == 19 ? 'n' : i == 66 ? 1 : 0;
      EXPECT_EQ(d[text_part + i], expected) << "text offset " << i;
    }
    // From here the items follow one another without separators, so v moves on by the exact size
    // of each item before the next is read.
    std::size_t v = at + 142;
    EXPECT_EQ(text(d, v, c.description.size()), c.description);
    v += c.description.size();
    EXPECT_EQ(text(d, v, 20), "ZEQ-Software (Setup)");
    v += 20;
    EXPECT_EQ(n16s(d, v, 18), editing_keys);
    v += 36;
    EXPECT_EQ(n16s(d, v, c.exit_keys.size()), c.exit_keys);
    v += 2 * c.exit_keys.size();
    // The surplus of the variable part (up to 3 bytes) is zero.
    std::size_t end = at + c.record_size;
    // The difference is unsigned, so items running past the record's end would wrap to a huge
    // number and fail here too. For the first panel the items take 5 + 20 + 36 + 12 = 73 of the 76
    // bytes, which leaves the full surplus of 3.
    EXPECT_LE(end - v, 3u);
    EXPECT_TRUE(all_zero(d, v, end - v));
  }
}

// Walks the text records from the start of their part, in stored order, and finally checks that
// the last one ends where the fields begin.
TEST(PanelCatalogue, StaticTextsOfTheMainWindow) {
  struct TextCase {
    std::string text;
    std::int16_t style, row, column, width, height, font;
  } cases[] = {
      {" Indique Direct\xF3rio para Actualiza\xE7\xE3o:", 2, 142, 72, 2424, 208, 28},
      {"Direct\xF3rio", 0, 174, 212, 801, 160, 27},
      {"Pos", 0, 174, 398, 221, 160, 27},
      {"Linguagem", 0, 174, 428, 671, 160, 27},
      {"Vers\xE3o", 0, 174, 500, 431, 160, 27},
  };
  const Bytes& d = panel_definition(Panel::installed_versions);
  Parts parts(d);
  std::size_t at = parts.texts;
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    // The text is padded to an even length: "Pos" takes 4 bytes, so its record is 28 + 4 = 32
    // bytes long.
    std::size_t variable = c.text.size() + c.text.size() % 2;
    EXPECT_EQ(n16(d, at), static_cast<std::int16_t>(28 + variable));
    // The sizes 10, 12 and 4 cover the lengths, the six numbers and four zero bytes; with the 2
    // bytes of record length they make up the fixed 28. The padded and the true text length are
    // both stored.
    EXPECT_EQ(n16s(d, at + 2, 5), (std::vector<std::int16_t>{10, 12, 4, static_cast<std::int16_t>(variable),
                                                             static_cast<std::int16_t>(c.text.size())}));
    EXPECT_EQ(n16s(d, at + 12, 6),
              (std::vector<std::int16_t>{c.style, c.row, c.column, c.width, c.height, c.font}));
    EXPECT_TRUE(all_zero(d, at + 24, 4));
    EXPECT_EQ(text(d, at + 28, c.text.size()), c.text);
    // Only an odd text has a padding byte; for an even one this offset already belongs to the next
    // record or part.
    if (c.text.size() % 2 == 1) {
      EXPECT_EQ(d[at + 28 + c.text.size()], 0);
    }
    at += 28 + variable;
  }
  EXPECT_EQ(at, parts.fields);
}

// The field index points at each field's record; ids without a field hold 0.
TEST(PanelCatalogue, FieldIndexAndFieldIdList) {
  for (const PanelCase& c : panel_cases) {
    SCOPED_TRACE(c.name);
    const Bytes& d = panel_definition(c.panel);
    Parts parts(d);
    // The number of members comes from the stored sizes, not from the case, so that unused ids up
    // to the last member are visited as well.
    std::size_t members = (parts.id_list - parts.index) / 4;
    std::size_t zeros = 0;
    for (std::size_t id = 1; id <= members; ++id) {
      std::uint32_t member = n32(d, parts.index + 4 * (id - 1));
      auto place = std::find(c.field_ids.begin(), c.field_ids.end(), static_cast<std::int16_t>(id));
      if (place == c.field_ids.end()) {
        EXPECT_EQ(member, 0u) << "id " << id;
        ++zeros;
        continue;
      }
      std::size_t record = parts.field(static_cast<std::size_t>(place - c.field_ids.begin()) + 1);
      // Members are offsets from the first field record, counted from 1, which keeps 0 free for an
      // id without a field. In the first panel id 8 is at place 1, so member 8 holds 1.
      EXPECT_EQ(member, 1 + record - parts.fields) << "id " << id;
      EXPECT_EQ(n16(d, record + 32), static_cast<std::int16_t>(id));
    }
    // This holds only if the expected ids are distinct and lie within the index. For the first
    // panel 26 members less 9 fields leave 17 zeros.
    EXPECT_EQ(zeros, members - c.field_ids.size());
    EXPECT_EQ(n16s(d, parts.id_list, c.field_ids.size()), c.field_ids);
    // The list that the program hands out has to agree with the stored one, order included.
    auto ids = panel_field_ids(c.panel);
    EXPECT_EQ(std::vector<std::int16_t>(ids.begin(), ids.end()), c.field_ids);
    // Places 1 to N in record order, in numeric members 8 and 10.
    for (std::size_t place = 1; place <= c.field_ids.size(); ++place) {
      // The numbers of a field record start at offset 32 and take 2 bytes each, so members 8 and
      // 10 are at offsets 48 and 52.
      EXPECT_EQ(n16(d, parts.field(place) + 32 + 2 * 8), static_cast<std::int16_t>(place));
      EXPECT_EQ(n16(d, parts.field(place) + 32 + 2 * 10), static_cast<std::int16_t>(place));
    }
  }
  const Bytes& main_window = panel_definition(Panel::installed_versions);
  Parts parts(main_window);
  EXPECT_EQ(parts.id_list - parts.index, 4u * 26);
}

// Every field record: its parts are where the lengths say and hold only what they should.
TEST(PanelCatalogue, FieldRecordShape) {
  for (const PanelCase& c : panel_cases) {
    const Bytes& d = panel_definition(c.panel);
    Parts parts(d);
    for (std::size_t place = 1; place <= c.field_ids.size(); ++place) {
      SCOPED_TRACE(c.name + " place " + std::to_string(place));
      std::size_t at = parts.field(place);
      auto lengths = n16s(d, at + 2, 15);
      std::size_t variable = static_cast<std::size_t>(lengths[3]);
      // The fixed part of a field record is 2 bytes of record length, 30 of lengths, 52 of numbers
      // and 74 of text, 158 in all. The text is a 30-byte name at 84 and 44 option bytes at 114.
      EXPECT_EQ(static_cast<std::size_t>(n16(d, at)), 158 + variable);
      // The variable part holds up to three items, sized by lengths 4, 6 and 10 and stored in that
      // order. It may be one byte longer than their sum, and that byte has to be zero.
      std::size_t items = static_cast<std::size_t>(lengths[4] + lengths[6] + lengths[10]);
      EXPECT_GE(variable, items);
      EXPECT_LE(variable, items + 1);
      EXPECT_EQ(lengths, (std::vector<std::int16_t>{30, 52, 74, lengths[3], lengths[4], 0, lengths[6], 0, 0, 0,
                                                    lengths[10], 0, 0, -1, 44}));
      auto numbers = n16s(d, at + 32, 26);
      // These numbers are zero in every field of every panel. The others vary by field and are
      // checked by the tests for the index, the pictures and the list.
      for (std::size_t zero : {3, 4, 7, 16, 18, 19, 20, 22, 23, 24, 25}) EXPECT_EQ(numbers[zero], 0) << zero;
      for (std::size_t i = 0; i < 44; ++i) {
        // The six options left out here are the ones that differ between fields; the picture and
        // list tests compare them.
        if (i == 0 || i == 1 || i == 27 || i == 35 || i == 39 || i == 42) continue;
        EXPECT_EQ(d[at + 114 + i], 0) << "option " << i;
      }
      EXPECT_TRUE(all_zero(d, at + 158 + items, variable - items));
    }
  }
}

// Expected content of one picture field. The place selects the record and the id has to match what
// that record stores.
struct FieldCase {
  Panel panel;
  std::size_t place;
  std::string name;  // empty: the logo
  std::int16_t id, row, column, width, height;
  std::string value, caption;
  // 0 where the field has no key. Each other key in the table is also among the exit keys of its
  // panel.
  std::int16_t key;
  // One character for each code, in ascending order of code. Values that contain a zero byte need
  // the explicit length of 6, since a plain literal would end at the zero.
  std::string options;  // option codes 0, 1, 27, 35, 39 and 42
  std::int16_t first_number, second_number;
};

const FieldCase field_cases[] = {
    {Panel::installed_versions, 1, "ICON-A", 8, 15, 25, 1600, 400, "        CD_ACTU.bmp 1/160", "", 0,
     std::string("\x02g\0wid", 6), 974, 84},
    {Panel::installed_versions, 2, "ICON-LING", 2, 70, 190, 2140, 250, "        CD_RM.bmp   1/214", "", 0,
     std::string("\x02g\0wid", 6), 1520, 40},
    {Panel::installed_versions, 5, "ICON-F2", 4, 244, 372, 340, 340, "        PEQVER2.bmp 1/60", "Outras Vers\xF5" "es [F2]",
     316, "\x02yswid", 1386, 106},
    {Panel::installed_versions, 8, "ICON-CAN", 26, 244, 522, 340, 340, "        PEQCAN.bmp  1/50", "Cancelar [Ctrl+C]", 3,
     "\x02yswid", 1412, 196},
    {Panel::installed_versions, 9, "", 5, 364, 2, 6800, 1340, "        CD_LOGO.bmp 1/680", "", 0,
     std::string("\x02g\0\0in", 6), 0, 0},
    {Panel::component, 2, "ICON-POS", 7, 90, 210, 1600, 400, "        CDOPC_PO.bmp1/160", "", 281, "\x02yswid", 1520,
     42},
    {Panel::component, 5, "ICON-SAI", 4, 240, 210, 760, 450, "        CD_SAIR.bmp 1/160", "", 317,
     std::string("\x02y\0wid", 6), 1412, 198},
    {Panel::country, 3, "ICON-C", 10, 105, 210, 2450, 250, "        CD_LOCA.bmp 1/240", "", 0,
     std::string("\x02g\0wid", 6), 1912, 15},
    // Display only, yet keyed: it keeps its key and its "s".
    {Panel::country, 6, "ICON-MOC", 4, 210, 210, 1240, 250, "        CD_MOC.bmp  1/124", "", 306, "\x02gswid",
     1520, 44},
    {Panel::language_runtime, 3, "ICON-VER", 10, 60, 400, 1300, 300, "        CD_VR64X.bmp1/130", "", 0,
     std::string("\x02g\0wid", 6), 1696, 38},
    {Panel::language_runtime, 7, "ICON-RM", 1, 220, 210, 2140, 250, "        CD_RM.bmp   1/214", "", 275, "\x02yswid", 1912,
     14},
    {Panel::runtime_only, 4, "ICON-MF", 3, 160, 210, 2140, 250, "        CD_MF.bmp   1/214", "", 306, "\x02yswid", 974,
     89},
    {Panel::runtime_only, 7, "", 9, 364, 2, 6800, 1340, "        CD_LOGO.bmp 1/680", "", 0,
     std::string("\x02g\0\0in", 6), 0, 0},
};

TEST(PanelCatalogue, PicturesAndIcons) {
  for (const FieldCase& c : field_cases) {
    SCOPED_TRACE(std::string(panel_name(c.panel)) + " place " + std::to_string(c.place));
    const Bytes& d = panel_definition(c.panel);
    std::size_t at = Parts(d).field(c.place);
    auto lengths = n16s(d, at + 2, 15);
    auto numbers = n16s(d, at + 32, 26);
    EXPECT_EQ(numbers[0], c.id);
    EXPECT_EQ(numbers[1], c.first_number);
    EXPECT_EQ(numbers[2], c.second_number);
    EXPECT_EQ(numbers[5], c.row);
    EXPECT_EQ(numbers[6], c.column);
    EXPECT_EQ(numbers[9], 0);
    EXPECT_EQ(numbers[11], c.width);
    EXPECT_EQ(numbers[12], c.height);
    EXPECT_EQ(numbers[13], 0);
    EXPECT_EQ(numbers[14], 0);
    EXPECT_EQ(numbers[15], 0);
    EXPECT_EQ(numbers[17], c.key);
    EXPECT_EQ(numbers[21], 0);
    // A named field is filled up with blanks to 30 characters, while the logo's name is 30 zero
    // bytes, so the two cases cannot share one comparison.
    if (c.name.empty()) {
      EXPECT_TRUE(all_zero(d, at + 84, 30));
    } else {
      EXPECT_EQ(text(d, at + 84, 30), c.name + std::string(30 - c.name.size(), ' '));
    }
    std::string options;
    for (std::size_t i : {0, 1, 27, 35, 39, 42}) options += static_cast<char>(d[at + 114 + i]);
    EXPECT_EQ(options, c.options);
    // Pictures have no first item, so the value starts right at 158 and the caption directly after
    // it.
    EXPECT_EQ(lengths[4], 0);
    EXPECT_EQ(text(d, at + 158, static_cast<std::size_t>(lengths[6])), c.value);
    EXPECT_EQ(text(d, at + 158 + static_cast<std::size_t>(lengths[6]), static_cast<std::size_t>(lengths[10])),
              c.caption);
  }
}

// The list is the one field here with a first item: "X(57)" takes 5 bytes at 158 and moves the
// value to 163. The value is 114 blanks, twice 57.
TEST(PanelCatalogue, TheVersionsList) {
  const Bytes& d = panel_definition(Panel::installed_versions);
  std::size_t at = Parts(d).field(4);
  auto lengths = n16s(d, at + 2, 15);
  EXPECT_EQ(lengths[4], 5);
  EXPECT_EQ(lengths[6], 114);
  EXPECT_EQ(lengths[10], 0);
  EXPECT_EQ(text(d, at + 158, 5), "X(57)");
  EXPECT_EQ(text(d, at + 163, 114), std::string(114, ' '));
  // Numbers 9, 13, 14, 15 and 21 are set here, though they are zero in the picture fields. Members
  // 8 and 10 hold 4, the place of the field.
  EXPECT_EQ(n16s(d, at + 32, 26), (std::vector<std::int16_t>{1, 810, 67, 0, 0, 194, 72, 0, 4, 1, 4, 4900, 800,
                                                             30, 57, 57, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(text(d, at + 84, 30), "DIR" + std::string(27, ' '));
  std::string options;
  for (std::size_t i : {0, 1, 27, 35, 39, 42}) options += static_cast<char>(d[at + 114 + i]);
  EXPECT_EQ(options, std::string("\0po\0ol", 6));
}

TEST(PanelCatalogue, ExtraRecordOfTheMainWindowOnly) {
  const Bytes& d = panel_definition(Panel::installed_versions);
  Parts parts(d);
  EXPECT_EQ(n16s(d, parts.extra_list, 1), (std::vector<std::int16_t>{1}));
  std::size_t at = parts.extra_record;
  // The first number is the record length: 2 bytes for itself, 12 of lengths, 14 of numbers and 48
  // of text make 76. The text therefore starts at 28.
  EXPECT_EQ(n16s(d, at, 14),
            (std::vector<std::int16_t>{76, 12, 14, 48, 0, 0, 0, 1, 127, 52, 5350, 1050, 0, 0}));
  std::string expected_text(48, '\0');
  expected_text[30] = 'n';
  expected_text[33] = 'n';
  expected_text[46] = 'h';
  EXPECT_EQ(text(d, at + 28, 48), expected_text);
  EXPECT_EQ(parts.fonts - at, 76u);
}

// The font table and the colour table, as they follow every definition.
Bytes tables_after(Panel panel) {
  // Copies everything from the font table to the end, so offsets in the result count from the
  // start of that table and can be compared between panels.
  const Bytes& d = panel_definition(panel);
  return Bytes(d.begin() + static_cast<std::ptrdiff_t>(Parts(d).fonts), d.end());
}

TEST(PanelCatalogue, FontTable) {
  Bytes t = tables_after(Panel::installed_versions);
  EXPECT_EQ(n16(t, 0), 0);
  EXPECT_EQ(text(t, 2, 8), "fontsrec");
  EXPECT_EQ(n16(t, 10), 2014);
  std::vector<std::int16_t> ids;
  std::size_t at = 12;
  // The length at offset 10 includes its own two bytes, so the records run from 12 to 2024.
  const std::size_t end = 10 + 2014;
  std::map<std::int16_t, std::size_t> record_of;
  while (at < end) {
    std::int16_t numeric = n16(t, at + 4);
    EXPECT_TRUE(numeric == 12 || numeric == 14 || numeric == 16) << numeric;
    // A font record has 10 bytes of lengths, a numeric part of varying size, 6 flag bytes and a
    // 30-byte face: 46 + numeric. A numeric part of 12 gives 58 bytes.
    EXPECT_EQ(n16s(t, at, 5), (std::vector<std::int16_t>{static_cast<std::int16_t>(46 + numeric), 8, numeric, 6, 30}));
    ids.push_back(n16(t, at + 10));
    record_of[ids.back()] = at;
    at += static_cast<std::size_t>(46 + numeric);
  }
  EXPECT_EQ(at, end);
  // The stored order is not ascending: 21 to 24 come before 18 to 20, and 33 does not occur. Later
  // checks therefore look records up by id, not by position.
  EXPECT_EQ(ids, (std::vector<std::int16_t>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                            21, 22, 23, 24, 18, 19, 20, 25, 26, 27, 28, 29, 30, 31, 32, 34, 35}));
  struct FontCase {
    std::int16_t id;
    std::string face;
    std::int16_t width, height;
    std::string flags;
  } cases[] = {
      {1, "Helv", 6, 12, std::string("\0b\0\0\0\0", 6)},
      {4, "Courier New", 8, 16, std::string("f\0\0\0\0\0", 6)},
      {9, "Courier New", 10, 18, std::string("fb\0\0\0\0", 6)},
      {18, "Courier New", 19, 20, std::string(6, '\0')},
      {20, "Small Fonts", 5, 12, std::string("f\0\0\0\0\xFF", 6)},
      {27, "Calibri", 8, 16, std::string(6, '\0')},
      {28, "Calibri", 8, 16, std::string("\0b\0\0\0\0", 6)},
      {30, "Montserrat Medium", 8, 18, std::string(6, '\0')},
      {35, "Lucida Console", 7, 16, std::string("f\0\0\0\0\0", 6)},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::size_t record = record_of.at(c.id);
    std::size_t numeric = static_cast<std::size_t>(n16(t, record + 4));
    EXPECT_EQ(n16s(t, record + 10, 3), (std::vector<std::int16_t>{c.id, c.width, c.height}));
    // Flags and face come after the numeric part, so their offsets depend on its size. The face is
    // filled up with zero bytes, unlike the blanks of the field names.
    EXPECT_EQ(text(t, record + 10 + numeric, 6), c.flags);
    EXPECT_EQ(text(t, record + 16 + numeric, 30), c.face + std::string(30 - c.face.size(), '\0'));
  }
}

TEST(PanelCatalogue, ColourTable) {
  Bytes t = tables_after(Panel::installed_versions);
  // The colour table starts after the 12 opening bytes of the font table and its 2012 bytes of
  // records, at 2024.
  const std::size_t colours = 12 + 2012;
  EXPECT_EQ(n16(t, colours), 0);
  EXPECT_EQ(text(t, colours + 2, 8), "colorrec");
  EXPECT_EQ(n16(t, colours + 10), 1174);
  const std::size_t end = colours + 10 + 1174;
  EXPECT_EQ(end, t.size());
  std::map<std::int16_t, std::string> names;
  std::vector<std::int16_t> ids;
  // 0 stands for "not found"; no colour record can start there, as the font table does.
  std::size_t record_32 = 0;
  std::size_t at = colours + 12;
  while (at < end) {
    auto lengths = n16s(t, at + 2, 4);
    std::size_t numeric = static_cast<std::size_t>(lengths[1]);
    std::size_t specifications = static_cast<std::size_t>(lengths[2]);
    std::size_t name = static_cast<std::size_t>(lengths[3]);
    EXPECT_EQ(lengths[0], 8);
    EXPECT_TRUE(numeric == 2 || numeric == 4);
    EXPECT_TRUE(specifications == 16 || specifications == 24);
    // A colour record is 10 bytes of lengths, then the numeric part, the specifications and the
    // name, which may be empty.
    EXPECT_EQ(static_cast<std::size_t>(n16(t, at)), 10 + numeric + specifications + name);
    ids.push_back(n16(t, at + 10));
    if (numeric == 4) {
      EXPECT_EQ(n16(t, at + 12), 0);
    }
    if (ids.back() == 32) record_32 = at;
    std::string stored = text(t, at + 10 + numeric + specifications, name);
    // Colours without a name stay out of the map, so the comparison below also shows which ids
    // have none. A stored name is cut at its first zero byte.
    if (!stored.empty()) names[ids.back()] = stored.substr(0, stored.find('\0'));
    at += static_cast<std::size_t>(n16(t, at));
  }
  EXPECT_EQ(at, end);
  std::vector<std::int16_t> expected_ids;
  for (std::int16_t id = 11; id <= 42; ++id) expected_ids.push_back(id);
  EXPECT_EQ(ids, expected_ids);
  EXPECT_EQ(names, (std::map<std::int16_t, std::string>{{30, "teste"},
                                                         {31, "azul fundo"},
                                                         {32, "Azul Fundo"},
                                                         {33, "Azul Fundo e Pink"},
                                                         {34, "Azul Fundo e Grey"},
                                                         {35, "Cinza"},
                                                         {36, "teste fundo"},
                                                         {39, "Azul Sele\xE7\xE3o"}}));
  // Stops the test here, since the reads below would otherwise take bytes of the font table for
  // the colour record.
  ASSERT_NE(record_32, 0u);
  EXPECT_EQ(n16s(t, record_32 + 2, 3), (std::vector<std::int16_t>{8, 2, 24}));
  const std::uint8_t specifications[24] = {16, 't', 1, 15, 0, 0,  0,   0,  //
                                           15, 'r', 0, 0,  57, 74, 109, 0,  //
                                           0,  'h', 0, 0,  0,  0,  0,   0};
  // With a numeric part of 2 the specifications start at 10 + 2 = 12 and their 24 bytes end at 36.
  EXPECT_EQ(Bytes(t.begin() + static_cast<std::ptrdiff_t>(record_32 + 12),
                  t.begin() + static_cast<std::ptrdiff_t>(record_32 + 36)),
            Bytes(std::begin(specifications), std::end(specifications)));
}

TEST(PanelCatalogue, SameTablesAfterEveryPanel) {
  Bytes first = tables_after(Panel::installed_versions);
  // Each table has 12 opening bytes, its length included, and then its records: 2012 bytes for the
  // fonts and 1172 for the colours, 3208 in total.
  EXPECT_EQ(first.size(), 12u + 2012 + 12 + 1172);
  for (Panel panel : all_panels) EXPECT_EQ(tables_after(panel), first) << panel_name(panel);
}

}  // namespace
}  // namespace zeq
