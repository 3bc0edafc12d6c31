/*
 * Reads definitions made by build_definition and checks the resulting panel model, then damages
 * the same bytes to see them refused. The first tests compare the panel record, texts, fields,
 * fonts and colours with the tables the definition was built from. The later ones rely on the byte
 * layout of PSETUP: a size or an offset is changed at a computed position, and the reader must
 * notice that it disagrees with the rest. A change to the layout in the builder therefore also
 * moves the offsets used here.
 */
#include "platform/sp2/panel_reader.h"

#include <gtest/gtest.h>

#include "sp2_test_panels.h"

namespace zeq::sp2 {
namespace {

using namespace zeq::literals;

using testing::build_definition;

TEST(Sp2PanelReader, ReadsThePanelRecordAndItsStaticTexts) {
  std::string why;
  auto panel = read_panel_definition(build_definition(testing::psetup()), &why);
  ASSERT_TRUE(panel) << why;
  EXPECT_EQ(panel->name, "PSETUP  ");
  EXPECT_EQ(panel->width, 685);
  EXPECT_EQ(panel->height, 500);
  // The data of the panel is one row of the list DIR, 57 characters.
  EXPECT_EQ(panel->field_data_length, 57);
  EXPECT_EQ(panel->default_font_id, 27);
  EXPECT_EQ(panel->description, "Setup");
  EXPECT_EQ(panel->title, "ZEQ-Software (Setup)");
  EXPECT_EQ(panel->editing_keys, (std::vector<std::int16_t>{331, 333, 328, 336, 9, 271, 0, 0, 339, 8, 0, 338, 327,
                                                             335, 329, 337, 371, 372}));
  EXPECT_EQ(panel->exit_keys, (std::vector<std::int16_t>{13, 27, 317, 15, 3, 316}));
  ASSERT_EQ(panel->texts.size(), 5u);
  const StaticText& heading = panel->texts[0];
  EXPECT_EQ(heading.text, std::string(" Indique Directório para Actualização:"_w));
  EXPECT_EQ((std::vector<int>{heading.style, heading.row, heading.column, heading.width, heading.height, heading.font_id}),
            (std::vector<int>{2, 142, 72, 2424, 208, 28}));
  EXPECT_EQ(panel->texts[4].text, std::string("Versão"_w));  // odd length: its filler byte is not text
  EXPECT_EQ(panel->extra_list, (std::vector<std::int16_t>{1}));
  // The record is a size of 2 bytes, 13 numbers in 26 bytes and 48 bytes of codes.
  EXPECT_EQ(panel->extra_record.size(), 76u);
}

TEST(Sp2PanelReader, ReadsEveryFieldWithItsItems) {
  auto panel = read_panel_definition(build_definition(testing::psetup()));
  ASSERT_TRUE(panel);
  // The ids stand in definition order, not sorted; the place of a field is its position in this
  // list.
  EXPECT_EQ(panel->field_ids, (std::vector<std::int16_t>{8, 2, 3, 1, 4, 6, 23, 26, 5}));
  ASSERT_EQ(panel->fields.size(), 9u);

  const Field& dir = panel->fields[3];
  EXPECT_EQ(dir.short_name(), "DIR");
  EXPECT_EQ(dir.kind(), FieldKind::list);
  EXPECT_EQ(dir.state(), 'p');
  EXPECT_EQ(dir.format, "X(57)");
  // Two blank rows of 57 characters, which rows() splits by the row length.
  EXPECT_EQ(dir.value, std::string(114, ' '));
  EXPECT_EQ(dir.row_length, 57);
  EXPECT_EQ(dir.font_id, 4);
  EXPECT_EQ(dir.rows(), (std::vector<std::string>{std::string(57, ' '), std::string(57, ' ')}));
  EXPECT_EQ((std::vector<int>{dir.row, dir.column, dir.width, dir.height}), (std::vector<int>{194, 72, 4900, 800}));

  const Field& f2 = panel->fields[4];
  EXPECT_EQ(f2.id, 4);
  EXPECT_EQ(f2.kind(), FieldKind::picture);
  EXPECT_EQ(f2.key, 316);
  EXPECT_EQ(f2.state(), 'y');
  EXPECT_EQ(f2.bitmap_name(), "PEQVER2.bmp");
  EXPECT_EQ(f2.size_tag(), "1/60");
  EXPECT_EQ(f2.short_caption(), std::string("Outras Versões [F2]"_w));
  EXPECT_EQ(f2.name, "ICON-F2" + std::string(23, ' '));

  const Field& logo = panel->fields[8];
  EXPECT_EQ(logo.short_name(), "");
  // The full name keeps its 30 stored bytes, zeros here and blanks after "ICON-F2" above;
  // short_name() drops both kinds of filling.
  EXPECT_EQ(logo.name, std::string(30, '\0'));
  EXPECT_EQ(logo.bitmap_name(), "CD_LOGO.bmp");
  EXPECT_EQ(logo.size_tag(), "1/680");
  EXPECT_EQ(logo.width, 6800);
}

TEST(Sp2PanelReader, ReadsTheFontAndColourTables) {
  auto panel = read_panel_definition(build_definition(testing::psetact()));
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->texts.empty());
  EXPECT_TRUE(panel->extra_list.empty());
  const FontSpec* list_font = panel->font(4);
  ASSERT_TRUE(list_font);
  EXPECT_EQ(list_font->face, "Courier New");
  EXPECT_EQ(list_font->width, 8);
  EXPECT_EQ(list_font->height, 16);
  EXPECT_TRUE(list_font->fixed_pitch());
  EXPECT_FALSE(list_font->bold());
  EXPECT_TRUE(panel->font(28)->bold());
  EXPECT_FALSE(panel->font(27)->bold());
  // Font 20 has a numeric part of 16 bytes where font 1 has 12, so its flags and face are found
  // only if the stored part lengths are followed.
  EXPECT_EQ(panel->font(20)->flags[5], 255);
  EXPECT_EQ(panel->font(20)->face, "Small Fonts");
  // An id that is not in the table gives a null result, not a neighbouring font.
  EXPECT_FALSE(panel->font(2));
  ASSERT_EQ(panel->colours.size(), 2u);
  EXPECT_EQ(panel->colours[1].id, 32);
  EXPECT_EQ(panel->colours[1].name, "Azul Fundo");
  // Three specifications of 8 bytes. The numeric part before them is 4 bytes long here, against 2
  // in the first colour.
  EXPECT_EQ(panel->colours[1].specifications.size(), 24u);
}

// Byte offsets inside the PSETUP definition built above.
constexpr std::size_t header = 38;
// 142 fixed bytes and a variable part of 76: description 5, title 20, editing keys 36, exit keys
// 12 and a surplus of 3.
constexpr std::size_t panel_record_size = 218;
constexpr std::size_t first_text = header + panel_record_size;

// Overwrites two bytes in place, low byte first, so the definition keeps its length and everything
// behind the offset stays where it was.
void put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
  le::store16(std::span<std::uint8_t>(bytes).subspan(offset, 2), value);
}

TEST(Sp2PanelReader, RefusesADefinitionWhoseSizesDoNotHoldTogether) {
  const std::vector<std::uint8_t> good = build_definition(testing::psetup());
  ASSERT_TRUE(read_panel_definition(good));
  // The header holds the size of the static texts at byte 16 and that of the field records at byte
  // 34. Adding them up from first_text gives the start of the first field record and then of the
  // field index.
  std::size_t texts_size = le::load16(std::span<const std::uint8_t>(good).subspan(16, 2));
  std::size_t first_field = first_text + texts_size;
  std::size_t fields_size = le::load32(std::span<const std::uint8_t>(good).subspan(34, 4));
  std::size_t index = first_field + fields_size;

  // Each change spoils one spot in a fresh copy. Lambdas that use first_field or index capture
  // them by value; header and first_text are constants of the namespace and need no capture.
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
  } cases[] = {
      {"panel record size in the header", [](auto& b) { put16(b, 14, 220); }},
      {"panel record's own size", [](auto& b) { put16(b, header, 216); }},
      {"panel items larger than its variable part", [](auto& b) { put16(b, header + 2 + 8, 200); }},
      {"panel key list of half a key", [](auto& b) { put16(b, header + 2 + 14, 11); }},
      {"panel field count", [](auto& b) { put16(b, header + 26 + 8, 8); }},
      {"static texts size", [](auto& b) { put16(b, 16, 2); }},
      {"static text record size", [](auto& b) { put16(b, first_text, 9000); }},
      {"static text length beyond its part", [](auto& b) { put16(b, first_text + 10, 200); }},
      {"negative size", [](auto& b) { put16(b, 22, -2); }},
      {"field record size", [=](auto& b) { put16(b, first_field, 30000); }},
      {"field lengths part", [=](auto& b) { put16(b, first_field + 2, 28); }},
      {"field items beyond the variable part", [=](auto& b) { put16(b, first_field + 2 + 12, 400); }},
      {"negative item length", [=](auto& b) { put16(b, first_field + 2 + 12, -1); }},
      {"field records size", [](auto& b) { b[34] += 2; }},
      {"field index member", [=](auto& b) { b[index] = 7; }},
      {"field index size", [](auto& b) { put16(b, 20, 100); }},
      {"field-id list order", [=](auto& b) { std::swap(b[index + 26 * 4], b[index + 26 * 4 + 2]); }},
      {"definition size", [](auto& b) { b[30] ^= 1; }},
      {"font table tag", [](auto& b) {
         // The end of the literal is taken less one so that its closing NUL is not part of the
         // search.
         auto at = std::search(b.begin(), b.end(), std::begin("fontsrec"), std::end("fontsrec") - 1);
         *at = 'F';
       }},
      {"font record size", [](auto& b) {
         auto at = std::search(b.begin(), b.end(), std::begin("fontsrec"), std::end("fontsrec") - 1);
         // The tag takes 8 bytes and the table size 2, so the size of the first font record stands
         // 10 bytes after the start of the tag.
         put16(b, static_cast<std::size_t>(at - b.begin()) + 10, 3000);
       }},
      {"colour record size", [](auto& b) {
         auto at = std::search(b.begin(), b.end(), std::begin("colorrec"), std::end("colorrec") - 1);
         // Two bytes further on than the record size is the first of the part lengths, which is 8
         // in a sound table.
         put16(b, static_cast<std::size_t>(at - b.begin()) + 10 + 2, 90);
       }},
  };
  // The sound definition is copied for each case, so no damage carries over to the next one. A
  // refusal must also give its reason.
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    c.change(bytes);
    std::string why;
    EXPECT_FALSE(read_panel_definition(bytes, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

TEST(Sp2PanelReader, RefusesEveryCutDefinitionAndSurvivesDamage) {
  const std::vector<std::uint8_t> good = build_definition(testing::psetup());
  // Runs from the empty definition to one byte short of the whole, so a cut inside the last colour
  // record has to be noticed too.
  for (std::size_t length = 0; length < good.size(); ++length) {
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(read_panel_definition(cut)) << length;
  }
  // Every byte spoilt in turn: read or refused, never a read outside the definition.
  for (std::size_t at = 0; at < good.size(); ++at) {
    std::vector<std::uint8_t> bytes = good;
    bytes[at] = 0xFF;
    (void)read_panel_definition(bytes);
  }
}

}  // namespace
}  // namespace zeq::sp2
