/*
 * Pins the byte layout of the blocks handed to the toolkit and of two module requests. The tests
 * fill members through the blocks' own methods and mostly read the raw bytes back at literal
 * offsets, so a checked member that moves shows up here. For the conversation block, the expected
 * numbers also depend on the panel's field count and data length.
 */
#include "ui/request_blocks.h"

#include <gtest/gtest.h>

#include "controller/run.h"
#include "items/module_requests.h"

namespace zeq {
namespace {

// Reads signed 16-bit little-endian numbers, starting at the byte offset. The whole range must lie
// inside the block, as subspan does not check it.
std::vector<std::int16_t> numbers(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t count) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(le::load16(bytes.subspan(offset + 2 * i, 2)));
  return out;
}

TEST(RequestBlocks, LengthsPartsAreAsTheToolkitExpects) {
  NameBlock name;
  // The first number of each run is the run's own size in bytes: 6 numbers of 2 bytes make 12, and
  // the field block's 15 make 30.
  EXPECT_EQ(numbers(name.bytes(), 12, 6), (std::vector<std::int16_t>{12, 6, 2, 65, 30, 35}));
  WindowBlock window;
  EXPECT_EQ(numbers(window.bytes(), 2, 5), (std::vector<std::int16_t>{10, 38, 38, 100, 100}));
  MessageBlock message;
  EXPECT_EQ(numbers(message.bytes(), 2, 6), (std::vector<std::int16_t>{12, 2, 4, 240, 60, 180}));
  FieldBlock field;
  EXPECT_EQ(numbers(field.bytes(), 2, 15),
            (std::vector<std::int16_t>{30, 52, 74, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 44}));
}

TEST(RequestBlocks, WindowBlockCarriesOnlyThePanelName) {
  WindowBlock window;
  window.prepare("PSETACT ");
  EXPECT_EQ(window.panel_name(), "PSETACT ");
  // Byte 12 is the first behind the length numbers, which take 10 bytes from offset 2. The skipped
  // bytes 58 to 65 hold the eight characters of the panel name.
  for (std::size_t i = 12; i < 188; ++i) {
    if (i >= 58 && i < 66) continue;
    EXPECT_EQ(window.bytes()[i], 0) << i;
  }
}

TEST(RequestBlocks, ConversationBlockOfEachPanel) {
  struct Case {
    Panel panel;
    std::size_t block_size, id_list_offset;
  } cases[] = {
      // 192 + D + 2N; PSETUP's odd 57 bytes of data take one filler byte before the id list.
      {Panel::installed_versions, 267, 268},
      {Panel::component, 204, 204},
      {Panel::country, 210, 210},
      {Panel::language_runtime, 210, 210},
      {Panel::runtime_only, 206, 206},
  };
  UiState ui;
  for (const Case& c : cases) {
    ConversationBlock& block = ui.conversation(c.panel);
    std::size_t n = block.fields();
    EXPECT_EQ(ConversationBlock::block_size(n, block.data_length()), c.block_size);
    EXPECT_EQ(ConversationBlock::id_list_offset(n, block.data_length()), c.id_list_offset);
    // The block size stops before the id list, but the buffer holds the list too: for PSETUP, 268
    // + 2 * 9 = 286 bytes.
    EXPECT_EQ(block.bytes().size(), c.id_list_offset + 2 * n);
    // 2 + 20 + 40 + 122 + 6 + 2 = 192, the fixed part of the block size; the data length and twice
    // the field count make up the rest.
    EXPECT_EQ(numbers(block.bytes(), 2, 10),
              (std::vector<std::int16_t>{20, 40, 122, 6, 2, static_cast<std::int16_t>(block.data_length()),
                                         static_cast<std::int16_t>(n), static_cast<std::int16_t>(n), 0, 0}));
    auto ids = panel_field_ids(c.panel);
    for (std::size_t place = 1; place <= n; ++place) EXPECT_EQ(block.field_id_at(place), ids[place - 1]);
  }
}

TEST(RequestBlocks, ResetKeepsFieldDataAndClearsEverythingElse) {
  UiState ui;
  ConversationBlock& main_window = ui.conversation(Panel::installed_versions);
  main_window.set_key_code(316);
  main_window.set_field_name("DIR");
  main_window.set_state(5, 'h');
  std::fill(main_window.field_data().begin(), main_window.field_data().end(), 'r');
  main_window.reset();
  EXPECT_EQ(main_window.key_code(), 0);
  // The panel name and the field ids are in place after a reset too, not only the field data.
  EXPECT_EQ(main_window.panel_name(), "PSETUP  ");
  EXPECT_EQ(main_window.field_name(), std::string(30, '\0'));
  EXPECT_EQ(main_window.state(5), '\0');
  EXPECT_EQ(main_window.field_data_text(), std::string(57, 'r'));
  EXPECT_EQ(main_window.field_id_at(1), 8);
}

TEST(RequestBlocks, BitmapChangeFillsTheVariablePartAndKeepsItemLengths) {
  FieldBlock field;
  field.prepare_get(7, FieldBlock::panel_capacity);
  EXPECT_EQ(field.capacity(), 2000);
  EXPECT_EQ(field.field_id(), 7);
  // Both lengths are set before the change to show that it leaves them alone. The value is 8
  // blanks, 12 characters of bitmap name and 5 of the second text, 25 in all.
  field.set_item_length(0, 5);
  field.set_value_length(25);
  field.change_bitmap("CDOPC_PO.bmp", "1/160");
  EXPECT_EQ(field.text(FieldBlock::variable_offset, 25), "        CDOPC_PO.bmp1/160");
  EXPECT_EQ(field.bytes()[FieldBlock::variable_offset + 25], ' ');
  EXPECT_EQ(field.bytes()[10156], ' ');
  EXPECT_EQ(field.item_length(0), 5);
  EXPECT_EQ(field.value_length(), 25);
}

TEST(RequestBlocks, ModuleRequestsMembersLieAtTheirOffsets) {
  // Only the characters written are compared, not what fills the rest of each member.
  FolderDialogRequest folder;
  folder.set_action("I-O");
  folder.set_options("NS");
  folder.set_folder("c:\\usr\\zeq");
  EXPECT_EQ(std::string_view(folder.bytes().data(), 3), "I-O");
  EXPECT_EQ(std::string_view(folder.bytes().data() + 83, 2), "NS");
  EXPECT_EQ(std::string_view(folder.bytes().data() + 165, 10), "c:\\usr\\zeq");
  UnzipRequest unzip;
  EXPECT_EQ(unzip.bytes()[200], '\0');  // never written: zero from the start
  unzip.set_mode('2');
  EXPECT_EQ(unzip.bytes()[255], '2');
}

}  // namespace
}  // namespace zeq
