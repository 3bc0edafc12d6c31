// Panel definitions built for the toolkit's tests in the stored layout, from tables that read like
// the installer's panel tables: header, panel record, static texts, field records, field index,
// field-id list, extra list and record, font table, colour table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/little_endian.h"
#include "core/windows1252.h"

namespace zeq::sp2::testing {

using namespace zeq::literals;

// One static text of a panel. Its row and column are in whole panel units, unlike its size.
struct TextSpec {
  std::string text;
  std::int16_t style, row, column, width, height, font;  // width and height in tenths
};

// One field from which field_record builds a stored record. An empty name makes it the logo and an
// empty bitmap makes it the list, and these two tests decide most of the codes written.
struct FieldSpec {
  std::string name;  // empty: the logo, 30 zero bytes
  // Also the position of the field's entry in the index, so ids start at 1 and a high id lengthens
  // the index.
  std::int16_t id;
  // A width of 340 therefore covers 34 units: an icon at column 372 ends at 406, before the next
  // one at 422.
  std::int16_t row, column, width, height;  // width and height in tenths
  std::string bitmap;                       // empty: the list DIR
  std::string tag;
  std::string caption;
  // Zero for a field without a key.
  std::int16_t key;
  // Written as the second option code of the record; the tests use 'g' for display only, 'y' for
  // an icon and 'p' for the list.
  char state;
  std::int16_t first_number = 0, second_number = 0;
};

struct PanelSpec {
  std::string name;
  std::string description;
  std::vector<std::int16_t> exit_keys;
  std::vector<TextSpec> texts;
  // Their order gives the places, counted from 1.
  std::vector<FieldSpec> fields;
  // PSETUP has 73 bytes of items and a surplus of 3, which makes a variable part of 76.
  std::size_t surplus = 0;  // bytes of the panel's variable part beyond its items
};

// Collects the bytes of a definition from front to back. Sizes come before the data they measure,
// so the builders either work them out first or fill a separate Bytes and append it afterwards.
class Bytes {
 public:
  std::vector<std::uint8_t> out;
  // Keeps the low 16 bits, low byte first: 316 becomes 3C 01 and -1 becomes FF FF.
  void n16(std::int32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  void n32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void text(std::string_view t) { out.insert(out.end(), t.begin(), t.end()); }
  // Writes exactly width bytes: a shorter text is filled up and a longer one is cut.
  void padded(std::string_view t, std::size_t width, char pad = ' ') {
    for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(i < t.size() ? t[i] : pad));
  }
  void zeros(std::size_t count) { out.insert(out.end(), count, 0); }
  void append(const std::vector<std::uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }
  std::size_t size() const { return out.size(); }
};

// Eighteen numbers of two bytes each, the 36 bytes counted in panel_record.
inline constexpr std::int16_t editing_keys[18] = {331, 333, 328, 336, 9, 271, 0, 0, 339,
                                                  8,   0,   338, 327, 335, 329, 337, 371, 372};

// Builds the panel record: its own size, 12 numbers with the part lengths, 20 numbers about the
// panel, 76 bytes of text and codes, and last the variable part.
inline std::vector<std::uint8_t> panel_record(const PanelSpec& panel) {
  std::string title = "ZEQ-Software (Setup)";
  // The items are the description, the title, the editing keys and the exit keys, and they are
  // written below in this order.
  std::size_t items = panel.description.size() + title.size() + 36 + 2 * panel.exit_keys.size();
  std::size_t variable = items + panel.surplus;
  bool list = std::any_of(panel.fields.begin(), panel.fields.end(), [](const FieldSpec& f) { return f.bitmap.empty(); });
  auto n = static_cast<std::int16_t>(panel.fields.size());
  Bytes b;
  // The fixed bytes are 2 for the size itself and 24 + 40 + 76 for the three parts, 142 in all.
  b.n16(static_cast<std::int32_t>(142 + variable));
  // Gives the lengths of the three fixed parts, of the variable part and then of each item. The 20
  // is the length of the title above and has to change with it.
  for (std::int32_t v : {24, 40, 76, static_cast<int>(variable), static_cast<int>(panel.description.size()), 20, 36,
                         static_cast<int>(2 * panel.exit_keys.size()), 0, 0, 0, 0}) {
    b.n16(v);
  }
  // The number of fields stands here twice, and a panel with a list has a data length of 57, the
  // width of one row.
  for (std::int32_t v : {685, 500, 10, 77, static_cast<int>(n), static_cast<int>(n), list ? 57 : 0, 0, 27, 0, -1, 0,
                         0, 0, 0, 0, 0, 1, 1, 0}) {
    b.n16(v);
  }
  std::vector<std::uint8_t> text(76, 0);
  std::copy(panel.name.begin(), panel.name.end(), text.begin());
  text[19] = 'n';
  text[66] = 1;
  b.append(text);
  b.text(panel.description);
  b.text(title);
  for (std::int16_t k : editing_keys) b.n16(k);
  for (std::int16_t k : panel.exit_keys) b.n16(k);
  // Comes after the last item, so the surplus counts in the variable part without moving an item.
  b.zeros(panel.surplus);
  return b.out;
}

// Builds one text record of 28 fixed bytes (2 + 10 + 12 + 4) and the text made even. "Pos" has 3
// characters, takes 4 bytes and gives a record of 32, with both 4 and 3 stored as lengths.
inline std::vector<std::uint8_t> static_text_record(const TextSpec& t) {
  std::size_t variable = t.text.size() + t.text.size() % 2;
  Bytes b;
  b.n16(static_cast<std::int32_t>(28 + variable));
  for (std::int32_t v : {10, 12, 4, static_cast<int>(variable), static_cast<int>(t.text.size())}) b.n16(v);
  for (std::int16_t v : {t.style, t.row, t.column, t.width, t.height, t.font}) b.n16(v);
  b.zeros(4);
  b.text(t.text);
  b.zeros(variable - t.text.size());
  return b.out;
}

// Builds one field record: size, 15 lengths, 26 numbers, 30 bytes of name, 44 option codes and the
// variable part. The place is the position in the panel counted from 1, which is not the id.
inline std::vector<std::uint8_t> field_record(const FieldSpec& f, std::int16_t place) {
  bool list = f.bitmap.empty();
  bool logo = f.name.empty();
  std::string format = list ? "X(57)" : "";
  // The list holds two blank rows of 57. A picture holds 8 blanks, the bitmap name in 12
  // characters and the tag. The name may have at most 12 characters, as "CDOPC_PO.bmp" does, or
  // the subtraction would wrap round to a huge count.
  std::string value = list ? std::string(114, ' ') : std::string(8, ' ') + f.bitmap + std::string(12 - f.bitmap.size(), ' ') + f.tag;
  std::size_t variable = format.size() + value.size() + f.caption.size();
  // Made even by one filler byte where needed. The item lengths below leave the filler out, so
  // they can add up to one less than the variable part.
  variable += variable % 2;
  Bytes b;
  // The fixed bytes are 2 + 30 + 52 + 74 = 158, where 74 covers the name and the option codes.
  b.n16(static_cast<std::int32_t>(158 + variable));
  for (std::int32_t v : {30, 52, 74, static_cast<int>(variable), static_cast<int>(format.size()), 0,
                         static_cast<int>(value.size()), 0, 0, 0, static_cast<int>(f.caption.size()), 0, 0, -1, 44}) {
    b.n16(v);
  }
  // Starts all zero, so the members not set below are stored as zero.
  std::int16_t numeric[26] = {};
  numeric[0] = f.id;
  numeric[1] = f.first_number;
  numeric[2] = f.second_number;
  numeric[5] = f.row;
  numeric[6] = f.column;
  numeric[8] = place;
  numeric[9] = list ? 1 : 0;
  numeric[10] = place;
  numeric[11] = f.width;
  numeric[12] = f.height;
  numeric[13] = list ? 30 : 0;
  // The length of a list row; the 114 bytes of the value make two such rows.
  numeric[14] = numeric[15] = list ? 57 : 0;
  numeric[17] = f.key;
  numeric[21] = list ? 4 : 0;
  for (std::int16_t v : numeric) b.n16(v);
  // The logo's name is stored as zeros rather than blanks; padding its empty name would give 30
  // blanks.
  if (logo) {
    b.zeros(30);
  } else {
    b.padded(f.name, 30);
  }
  std::vector<std::uint8_t> options(44, 0);
  options[0] = list ? 0 : 2;
  options[1] = static_cast<std::uint8_t>(f.state);
  if (list) {
    options[27] = 'o';
    options[39] = 'o';
    options[42] = 'l';
  } else {
    if (f.key != 0 && f.name != "ICON-SAI") options[27] = 's';
    if (!logo) options[35] = 'w';
    options[39] = 'i';
    options[42] = logo ? 'n' : 'd';
  }
  b.append(options);
  b.text(format);
  b.text(value);
  b.text(f.caption);
  b.zeros(variable - format.size() - value.size() - f.caption.size());
  return b.out;
}

// Builds the font table: a zero number, the tag, a size and the records. The numeric part differs
// in length from font to font, so a reader cannot step through the records with a fixed width.
inline std::vector<std::uint8_t> font_table() {
  struct Font {
    std::int16_t id, width, height;
    std::string flags, face;
    std::size_t numeric;
  } fonts[] = {
      {1, 6, 12, " b", "Helv", 12},
      {4, 8, 16, "f", "Courier New", 14},
      {20, 5, 12, std::string("f    \xFF", 6), "Small Fonts", 16},
      {27, 8, 16, "", "Calibri", 12},
      {28, 8, 16, " b", "Calibri", 12},
  };
  Bytes records;
  for (const Font& f : fonts) {
    // The fixed share is 2 for the size, 8 for the four lengths, 6 for the flags and 30 for the
    // face. With a numeric part of 12 the record has 58 bytes, with 16 it has 62.
    records.n16(static_cast<std::int32_t>(46 + f.numeric));
    for (std::int32_t v : {8, static_cast<int>(f.numeric), 6, 30}) records.n16(v);
    records.n16(f.id);
    records.n16(f.width);
    records.n16(f.height);
    // The id, width and height have already used 6 bytes of the numeric part.
    records.zeros(f.numeric - 6);
    records.padded(f.flags, 6, '\0');
    records.padded(f.face, 30, '\0');
  }
  Bytes b;
  b.n16(0);
  b.text("fontsrec");
  // The size counts its own two bytes as well as the records, but not the tag.
  b.n16(static_cast<std::int32_t>(2 + records.size()));
  b.append(records.out);
  return b.out;
}

// Builds a colour table of two records that differ in all their variable lengths: numeric part,
// specifications and name.
inline std::vector<std::uint8_t> colour_table() {
  Bytes records;
  // 11: two specifications, no name; 32 "Azul Fundo": three, with a numeric part of 4.
  records.n16(2 + 8 + 2 + 16);
  // The lengths are 8 for this group itself, 2 for the id, 16 for two specifications and 0 for the
  // missing name.
  for (std::int32_t v : {8, 2, 16, 0}) records.n16(v);
  records.n16(11);
  records.zeros(16);
  std::string name = "Azul Fundo";
  // 2 + 8 + 4 + 24 + 10 = 48 bytes, with the 10 for the name.
  records.n16(static_cast<std::int32_t>(2 + 8 + 4 + 24 + name.size()));
  for (std::int32_t v : {8, 4, 24, static_cast<int>(name.size())}) records.n16(v);
  records.n16(32);
  // Fills the second half of the 4-byte numeric part, so the specifications start where the
  // lengths say.
  records.n16(0);
  // The initialiser gives 18 values and the remaining 6 are zero.
  const std::uint8_t specs[24] = {16, 't', 1, 15, 0, 0, 0, 0, 15, 'r', 0, 0, 57, 74, 109, 0, 0, 'h'};
  records.out.insert(records.out.end(), specs, specs + 24);
  records.text(name);
  Bytes b;
  b.n16(0);
  b.text("colorrec");
  b.n16(static_cast<std::int32_t>(2 + records.size()));
  b.append(records.out);
  return b.out;
}

// Puts a whole definition together. The parts are built first because the header at the front
// states their sizes; the header and the parts then follow in the order the reader expects.
inline std::vector<std::uint8_t> build_definition(const PanelSpec& panel) {
  std::vector<std::uint8_t> record = panel_record(panel);
  Bytes texts;
  for (const TextSpec& t : panel.texts) texts.append(static_text_record(t));
  Bytes fields;
  std::vector<std::uint32_t> offsets;
  std::int16_t highest = 0;
  for (std::size_t i = 0; i < panel.fields.size(); ++i) {
    // Taken before the record is appended, so it is where this record starts among the field
    // records.
    offsets.push_back(static_cast<std::uint32_t>(fields.size()));
    fields.append(field_record(panel.fields[i], static_cast<std::int16_t>(i + 1)));
    highest = std::max(highest, panel.fields[i].id);
  }
  Bytes index;
  // One entry for each id from 1 to the highest, used or not. The ids of PSETUP go up to 26, which
  // makes 104 bytes for its 9 fields.
  for (std::int16_t id = 1; id <= highest; ++id) {
    std::uint32_t entry = 0;
    for (std::size_t i = 0; i < panel.fields.size(); ++i) {
      // The offset is stored plus one so that zero can mean an unused id: ICON-A of PSETUP starts
      // at 0 and its entry is 1.
      if (panel.fields[i].id == id) entry = offsets[i] + 1;
    }
    index.n32(entry);
  }
  Bytes ids;
  for (const FieldSpec& f : panel.fields) ids.n16(f.id);
  bool list = std::any_of(panel.fields.begin(), panel.fields.end(), [](const FieldSpec& f) { return f.bitmap.empty(); });
  Bytes extra_list, extra_record;
  // Only a panel with a list has these two parts; otherwise both stay empty and the header gives
  // their sizes as 0.
  if (list) {
    extra_list.n16(1);
    // 76 = 2 for the size, 26 for the 13 numbers and 48 for the codes.
    extra_record.n16(76);
    for (std::int32_t v : {12, 14, 48, 0, 0, 0, 1, 127, 52, 5350, 1050, 0, 0}) extra_record.n16(v);
    std::vector<std::uint8_t> text(48, 0);
    text[30] = text[33] = 'n';
    text[46] = 'h';
    extra_record.append(text);
  }

  Bytes b;
  // The header takes 38 bytes. The tests change sizes in it by position: the panel record at 14,
  // the texts at 16, the index at 20, the ids at 22, the total at 30 and the field records at 34.
  b.n16(0);
  b.padded(panel.name, 8);
  b.n16(0);
  b.n16(12);
  b.n16(static_cast<std::int32_t>(record.size()));
  b.n16(static_cast<std::int32_t>(texts.size()));
  b.n16(0);
  b.n16(static_cast<std::int32_t>(index.size()));
  b.n16(static_cast<std::int32_t>(ids.size()));
  b.n16(static_cast<std::int32_t>(extra_list.size()));
  b.n16(0);
  b.n16(static_cast<std::int32_t>(extra_record.size()));
  // The total leaves out the first 10 bytes, the zero number and the name, so 28 of the 38 header
  // bytes count. The font and colour tables behind it are not counted either.
  b.n32(static_cast<std::uint32_t>(28 + record.size() + texts.size() + fields.size() + index.size() + ids.size() +
                                   extra_list.size() + extra_record.size()));
  b.n32(static_cast<std::uint32_t>(fields.size()));
  b.append(record);
  b.append(texts.out);
  b.append(fields.out);
  b.append(index.out);
  b.append(ids.out);
  b.append(extra_list.out);
  b.append(extra_record.out);
  b.append(font_table());
  b.append(colour_table());
  return b.out;
}

// Two of the installer's panels, as their tables give them.
inline PanelSpec psetup() {
  // The one of the two panels with a list, and so the one with an extra list and record. Its
  // texts, surplus and gaps between ids make it the fuller case for the reader.
  return {"PSETUP",
          "Setup",
          {13, 27, 317, 15, 3, 316},
          {{std::string(" Indique Directório para Actualização:"_w), 2, 142, 72, 2424, 208, 28},
           {std::string("Directório"_w), 0, 174, 212, 801, 160, 27},
           {"Pos", 0, 174, 398, 221, 160, 27},
           {"Linguagem", 0, 174, 428, 671, 160, 27},
           {std::string("Versão"_w), 0, 174, 500, 431, 160, 27}},
          {{"ICON-A", 8, 15, 25, 1600, 400, "CD_ACTU.bmp", "1/160", "", 0, 'g', 974, 84},
           {"ICON-LING", 2, 70, 190, 2140, 250, "CD_RM.bmp", "1/214", "", 0, 'g', 1520, 40},
           {"ICON-PAIS", 3, 70, 440, 1240, 250, "CD_POR.bmp", "1/124", "", 0, 'g', 1696, 35},
           {"DIR", 1, 194, 72, 4900, 800, "", "", "", 0, 'p', 810, 67},
           {"ICON-F2", 4, 244, 372, 340, 340, "PEQVER2.bmp", "1/60", std::string("Outras Versões [F2]"_w), 316, 'y',
            1386, 106},
           {"ICON-F3", 6, 244, 422, 340, 340, "PEQSAI3.bmp", "1/60", "Sair [F3]", 317, 'y', 1914, 10},
           {"ICON-OK", 23, 244, 472, 340, 340, "PEQOK.bmp", "1/50", "OK [Ctrl+O]", 15, 'y', 1470, 98},
           {"ICON-CAN", 26, 244, 522, 340, 340, "PEQCAN.bmp", "1/50", "Cancelar [Ctrl+C]", 3, 'y', 1412, 196},
           {"", 5, 364, 2, 6800, 1340, "CD_LOGO.bmp", "1/680", "", 0, 'g'}},
          3};
}

// A panel without texts, list or surplus, so these parts of the definition are empty. Its ids are
// 1 to 5 and 7, which leaves the index entry for 6 at zero.
inline PanelSpec psetact() {
  return {"PSETACT",
          "",
          {13, 27, 315, 15, 3, 317, 281, 286, 275},
          {},
          {{"ICON-A", 5, 10, 210, 1600, 400, "CD_INST.bmp", "1/160", "", 0, 'g', 974, 86},
           {"ICON-POS", 7, 90, 210, 1600, 400, "CDOPC_PO.bmp", "1/160", "", 281, 'y', 1520, 42},
           {"ICON-APL", 3, 140, 210, 1600, 400, "CDOPC_AP.bmp", "1/160", "", 286, 'y', 1696, 37},
           {"ICON-RUN", 1, 190, 210, 1600, 400, "CDOPC_RU.bmp", "1/160", "", 275, 'y', 1970, 30},
           {"ICON-SAI", 4, 240, 210, 760, 450, "CD_SAIR.bmp", "1/160", "", 317, 'y', 1412, 198},
           {"", 2, 364, 2, 6800, 1340, "CD_LOGO.bmp", "1/680", "", 0, 'g'}},
          0};
}

}  // namespace zeq::sp2::testing
