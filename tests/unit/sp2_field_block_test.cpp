/*
 * Carries a field of the PSETUP panel into the installer's FieldBlock and back again. A get starts
 * with prepare_get, which sets the field id and the capacity; fill_field_block then writes the
 * record, and the capacity slot at offset 8 afterwards holds the real length of the variable part.
 * The tests change that filled block and turn it back into a field with field_from_block. Refusals
 * are told apart by the FieldTransfer value.
 */
#include "platform/sp2/field_block.h"

#include <gtest/gtest.h>

#include "platform/sp2/panel_reader.h"
#include "sp2_test_panels.h"
#include "ui/request_blocks.h"

namespace zeq::sp2 {
namespace {

using namespace zeq::literals;

// Reads consecutive 16-bit numbers, each two bytes on from the last: offset 2 with count 15 covers
// bytes 2 to 31, the lengths part.
std::vector<std::int16_t> members(const FieldBlock& block, std::size_t offset, std::size_t count) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(block.number(offset + 2 * i));
  return out;
}

class Sp2FieldBlock : public ::testing::Test {
 protected:
  PanelModel panel = *read_panel_definition(testing::build_definition(testing::psetup()));
  // place_of counts from 1 and the vector from 0: id 4 is at place 5, so its field is at index 4.
  const Field& field(std::int16_t id) { return panel.fields[panel.place_of(id) - 1]; }
};

TEST_F(Sp2FieldBlock, GetFieldGivesTheRecordAsTheInstallerExpects) {
  FieldBlock block;
  block.prepare_get(4, FieldBlock::panel_capacity);  // ICON-F2
  ASSERT_EQ(fill_field_block(field(4), block.bytes()), FieldTransfer::done);

  // Value: 8 blanks, "PEQVER2.bmp" in 12, "1/60"; then the caption; even.
  std::string caption = std::string("Outras Versões [F2]"_w);
  // The parts are 30, 52 and 74 bytes long and the variable part 44: a value of 8 + 12 + 4 = 24
  // and a caption of 19 make 43, rounded up to even.
  EXPECT_EQ(members(block, 2, 15),
            (std::vector<std::int16_t>{30, 52, 74, 44, 0, 0, 24, 0, 0, 0, 19, 0, 0, -1, 44}));
  EXPECT_EQ(block.number(0), 0);  // the return slot stays the installer's
  std::vector<std::int16_t> numeric = members(block, FieldBlock::numeric_offset, 26);
  // The numbers checked are the id, row, column, place, width and key of the field, in that order.
  EXPECT_EQ(numeric[0], 4);
  EXPECT_EQ(numeric[5], 244);
  EXPECT_EQ(numeric[6], 372);
  EXPECT_EQ(numeric[8], 5);
  EXPECT_EQ(numeric[11], 340);
  EXPECT_EQ(numeric[17], 316);
  EXPECT_EQ(block.field_name(), "ICON-F2" + std::string(23, ' '));
  EXPECT_EQ(block.bytes()[FieldBlock::option_codes_offset + 1], 'y');
  std::string variable(reinterpret_cast<const char*>(block.variable_part().data()), 44);
  EXPECT_EQ(variable, "        PEQVER2.bmp 1/60" + caption + std::string(1, '\0'));
  // The block is larger than the record, and the first byte behind the 44 copied ones is still
  // zero.
  EXPECT_EQ(block.variable_part()[44], 0);
}

TEST_F(Sp2FieldBlock, GetFieldRespectsTheCapacity) {
  FieldBlock block;
  block.prepare_get(4, 43);  // one byte short of ICON-F2's variable part
  // A copy taken before the call lets the whole block be compared, so a refused get may not leave
  // even a partly written length behind.
  FieldBlock untouched = block;
  EXPECT_EQ(fill_field_block(field(4), block.bytes()), FieldTransfer::over_capacity);
  EXPECT_EQ(block.bytes()[2], untouched.bytes()[2]);
  EXPECT_TRUE(std::equal(block.bytes().begin(), block.bytes().end(), untouched.bytes().begin()));

  // The limit is inclusive: a capacity of exactly 44 is enough.
  block.prepare_get(4, 44);
  EXPECT_EQ(fill_field_block(field(4), block.bytes()), FieldTransfer::done);

  // A capacity beyond the block is held to the block.
  std::vector<std::uint8_t> short_block(FieldBlock::variable_offset + 10, 0);
  // Offset 8 claims 9999 bytes, but only 10 follow the fixed parts, so the 44 needed do not fit.
  // Cut to 100 bytes, the block does not even hold the fixed parts.
  le::store16(std::span<std::uint8_t>(short_block).subspan(8, 2), 9999);
  EXPECT_EQ(fill_field_block(field(4), short_block), FieldTransfer::over_capacity);
  EXPECT_EQ(fill_field_block(field(4), std::span<std::uint8_t>(short_block).first(100)),
            FieldTransfer::block_too_short);
}

TEST_F(Sp2FieldBlock, ABitmapChangeComesBackAsTheNewBitmap) {
  FieldBlock block;
  block.prepare_get(2, FieldBlock::panel_capacity);  // ICON-LING
  ASSERT_EQ(fill_field_block(field(2), block.bytes()), FieldTransfer::done);
  // Kept from before the change, to show at the end that a swapped bitmap leaves the lengths as
  // they were.
  std::vector<std::int16_t> lengths = members(block, 2, 15);
  block.change_bitmap("cd_mf.bmp   ", "1/214");

  auto changed = field_from_block(block.bytes());
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->id, 2);
  EXPECT_EQ(changed->bitmap_name(), "cd_mf.bmp");
  EXPECT_EQ(changed->size_tag(), "1/214");
  EXPECT_EQ(changed->record.size(), field(2).record.size());
  EXPECT_EQ(changed->short_name(), "ICON-LING");

  FieldBlock again;
  again.prepare_get(2, FieldBlock::panel_capacity);
  ASSERT_EQ(fill_field_block(*changed, again.bytes()), FieldTransfer::done);
  EXPECT_EQ(members(again, 2, 15), lengths);
}

TEST_F(Sp2FieldBlock, ANewListValueBringsItsRowsAndSizes) {
  FieldBlock block;
  block.prepare_get(1, FieldBlock::list_capacity);  // DIR
  ASSERT_EQ(fill_field_block(field(1), block.bytes()), FieldTransfer::done);
  // The versions list: every row, then one blank; the variable part grows by the difference.
  std::string row1 = "c:\\usr\\zeq" + std::string(30, ' ') + " X  MfCobol 6.400";
  std::string row2 = "c:\\loja" + std::string(33, ' ') + "    RmCobol 6.401";
  ASSERT_EQ(row1.size(), 57u);
  std::string value = row1 + row1 + row2 + " ";
  // The old length has to be read before set_value_length overwrites it. It is 114, the new value
  // is 3 * 57 + 1 = 172, and the growth is therefore 58.
  std::int16_t old_value = block.value_length();
  std::int16_t growth = static_cast<std::int16_t>(value.size() - static_cast<std::size_t>(old_value));
  // The value follows directly on the format, here the 5 bytes of "X(57)".
  std::size_t value_at = FieldBlock::variable_offset + static_cast<std::size_t>(block.format_length());
  block.set_text(value_at, value.size(), value);
  block.set_value_length(static_cast<std::int16_t>(value.size()));
  // The slot holds 120 after the get (5 + 114, made even) and becomes 178, which has room for the
  // 5 + 172 bytes of the longer value.
  block.set_capacity(static_cast<std::int16_t>(block.capacity() + growth));

  auto list = field_from_block(block.bytes());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->format, "X(57)");
  EXPECT_EQ(list->value, value);
  // 172 bytes hold three full rows of 57; the single blank left over does not count as a row.
  EXPECT_EQ(list->rows(), (std::vector<std::string>{row1, row1, row2}));
  EXPECT_EQ(list->record.size(), field(1).record.size() + static_cast<std::size_t>(growth));
}

TEST_F(Sp2FieldBlock, SetFieldRefusesABlockThatDoesNotHoldTogether) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::int16_t value;
    FieldTransfer why;
  } cases[] = {
      {"negative variable part", 8, -4, FieldTransfer::malformed},
      {"variable part beyond the block", 8, 10000, FieldTransfer::over_capacity},
      {"items beyond the variable part", 14, 200, FieldTransfer::malformed},
      {"numeric part of another size", 4, 50, FieldTransfer::malformed},
  };
  for (const Case& c : cases) {
    FieldBlock block;
    block.prepare_get(3, FieldBlock::panel_capacity);
    ASSERT_EQ(fill_field_block(field(3), block.bytes()), FieldTransfer::done);
    block.set_number(c.offset, c.value);
    // Starts as done, which no case expects, so a refusal that does not set its reason fails the
    // test.
    FieldTransfer why = FieldTransfer::done;
    EXPECT_FALSE(field_from_block(block.bytes(), &why)) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
  }
  std::vector<std::uint8_t> tiny(100, 0);
  FieldTransfer why = FieldTransfer::done;
  EXPECT_FALSE(field_from_block(tiny, &why));
  EXPECT_EQ(why, FieldTransfer::block_too_short);
}

}  // namespace
}  // namespace zeq::sp2
