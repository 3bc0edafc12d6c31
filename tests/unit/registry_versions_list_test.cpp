#include "registry/versions_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/registry_file.h"
#include "support/registry_harness.h"
#include "support/panel_fields.h"
#include "ui/key_codes.h"
#include "ui/window_bookkeeping.h"

namespace zeq {
namespace {

using testing::FieldRecordSpec;
using testing::Harness;
using testing::Lines;
using testing::picture_value;
using testing::ScriptedToolkit;

// PSETUP's fields that the list reads and changes. DIR carries a caption here, which the real one
// leaves empty, so that its move behind a new value shows.
const std::vector<FieldRecordSpec> main_window_fields = {
    {8, "ICON-A", "", picture_value("CD_ACTU.bmp", "1/160"), "", 0},
    {2, "ICON-LING", "", picture_value("CD_RM.bmp", "1/214"), "", 1},
    {3, "ICON-PAIS", "", picture_value("CD_POR.bmp", "1/124"), "", 1},
    {1, "DIR", "X(57)", std::string(114, ' '), "(cap)", 2},
};
constexpr int dir_variable_size = 5 + 114 + 5 + 2;

FieldBlock block_of(const std::vector<std::uint8_t>& bytes) {
  FieldBlock block;
  std::copy(bytes.begin(), bytes.end(), block.bytes().begin());
  return block;
}

std::string variable_text(const FieldBlock& block, std::size_t offset, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(block.variable_part().data()) + offset, width);
}

class VersionsList : public testing::OverHostRegistry {
 protected:
  ConversationBlock& main_window() { return run().ui.conversation(Panel::installed_versions); }

  // The main window on screen and the earlier installation found, as the main flow leaves them.
  static void show_in(Harness& harness, std::initializer_list<ScriptedToolkit::Answer> script) {
    open_panel_window(*harness.run, Panel::installed_versions);
    harness.toolkit.panels["PSETUP  "] = testing::definition_with_fields("PSETUP", main_window_fields);
    find_previous_installation(*harness.run);
    harness.journal.clear();
    harness.toolkit.script(script);
    show_versions_list(*harness.run);
    EXPECT_TRUE(harness.toolkit.script_used_up());
  }
  void show(std::initializer_list<ScriptedToolkit::Answer> script) { show_in(h, script); }

  std::vector<FieldBlock> set_fields(std::int16_t id) {
    std::vector<FieldBlock> found;
    for (const auto& bytes : h.toolkit.set_field_blocks) {
      FieldBlock block = block_of(bytes);
      if (block.field_id() == id) found.push_back(block);
    }
    return found;
  }
  std::string dir_value() {
    FieldBlock dir = set_fields(1).at(0);
    return variable_text(dir, static_cast<std::size_t>(dir.format_length()),
                         static_cast<std::size_t>(dir.value_length()));
  }
  // The bitmap names of the pictures of runtime and country, in the order they were shown.
  std::vector<std::string> pictures() {
    std::vector<std::string> shown;
    for (const auto& bytes : h.toolkit.set_field_blocks) {
      FieldBlock block = block_of(bytes);
      if (block.field_id() == 2 || block.field_id() == 3) shown.push_back(variable_text(block, 8, 17));
    }
    return shown;
  }
};

TEST_F(VersionsList, ListsTheMfRowsThenTheRmRowsBehindTheHighestVersion) {
  files().put(mf_file, registry_line("06.400", "c:\\a", "pos") + registry_line("06.300", "c:\\velha") +
                           registry_line("06.401", "c:\\b"));
  files().put(rm_file, registry_line("06.402", "c:\\c", "pos") + registry_line("06.402", "c:\\d") +
                           registry_line("06.39 ", "c:\\e"));
  show({ScriptedToolkit::key(key::f3)});

  // Of the two entries of 06.402, the first read is row 1.
  std::string c = row("c:\\c", true, "RmCobol", " 6.402");
  std::string rows = c + row("c:\\a", true, "MfCobol", " 6.400") + row("c:\\b", false, "MfCobol", " 6.401") + c +
                     row("c:\\d", false, "RmCobol", " 6.402");
  EXPECT_EQ(dir_value(), rows + " ");
  EXPECT_EQ(run().versions.list_position, 58 + 4 * 57);

  // The new value took the old one's place; the caption moved behind it and the sizes followed.
  FieldBlock dir = set_fields(1).at(0);
  EXPECT_EQ(dir.format_length(), 5);
  EXPECT_EQ(variable_text(dir, 0, 5), "X(57)");
  EXPECT_EQ(dir.caption_length(), 5);
  EXPECT_EQ(variable_text(dir, 5 + rows.size() + 1, 5), "(cap)");
  EXPECT_EQ(dir.capacity(), dir_variable_size + static_cast<int>(rows.size() + 1) - 114);
  EXPECT_EQ(dir.field_name().substr(0, 3), "DIR");

  // Row 1 is selected at first and its choices and pictures applied.
  EXPECT_EQ(h.toolkit.conversation_blocks.at(0).size(), main_window().bytes().size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.toolkit.conversation_blocks[0].data()) + 192, 57), c);
  EXPECT_EQ(run().choices.runtime.view(), "rm");
  EXPECT_EQ(run().choices.archive_type.view(), "co@");
  EXPECT_EQ(run().choices.country_folder.view(), "mocambiq");
  EXPECT_EQ(run().choices.country_digit.view(), "2");
  EXPECT_EQ(run().choices.version.view(), "640");
  EXPECT_EQ(pictures(), (std::vector<std::string>{"cd_rm.bmp   1/214", "cd_moc.bmp  1/124"}));
  EXPECT_EQ(run().destination_folder.str(), padded80("c:\\c"));
}

TEST_F(VersionsList, ThePicturesKeepTheLengthsGetFieldReturned) {
  files().put(mf_file, registry_line("06.400", "c:\\a"));
  show({ScriptedToolkit::key(key::f3)});
  FieldBlock ling = set_fields(2).at(0);
  EXPECT_EQ(ling.value_length(), 25);
  EXPECT_EQ(ling.capacity(), 26);
  EXPECT_EQ(ling.field_name().substr(0, 9), "ICON-LING");
  EXPECT_EQ(variable_text(ling, 0, 8), std::string(8, ' '));
  EXPECT_EQ(variable_text(ling, 25, 50), std::string(50, ' '));
  EXPECT_EQ(pictures(), (std::vector<std::string>{"cd_mf.bmp   1/214", "cd_por.bmp  1/124"}));
  EXPECT_EQ(run().choices.archive_type.view(), "in@");
  EXPECT_EQ(run().choices.country_folder.view(), "portugal");

  // A single entry is listed twice: row 1 and its own place.
  std::string a = row("c:\\a", false, "MfCobol", " 6.400");
  EXPECT_EQ(dir_value(), a + a + " ");
}

// Get field for DIR as the list hands it over: the field's id from the field-id list, the list's
// capacity, and every item length zero.
TEST_F(VersionsList, TheListFieldIsAskedForWithTheListCapacity) {
  files().put(mf_file, registry_line("06.400", "c:\\a"));
  show({ScriptedToolkit::key(key::f3)});
  ASSERT_EQ(h.toolkit.get_field_blocks.size(), 3u);
  const FieldBlock dir = block_of(h.toolkit.get_field_blocks[0]);
  EXPECT_EQ(dir.field_id(), 1);
  EXPECT_EQ(dir.capacity(), 9999);
  for (int item = 0; item < 9; ++item) EXPECT_EQ(dir.item_length(item), 0) << item;
}

TEST_F(VersionsList, ANewSelectionReappliesTheRowAndOtherKeysChangeNothing) {
  files().put(mf_file, registry_line("06.400", "c:\\a", "pos") + registry_line("06.401", "c:\\b"));
  files().put(rm_file, registry_line("06.407", "c:\\g"));
  std::string a = row("c:\\a", true, "MfCobol", " 6.400");
  std::string b = row("c:\\b", false, "MfCobol", " 6.401");
  std::string g = row("c:\\g", false, "RmCobol", " 6.407");
  h.toolkit.converse_small_item = 0x55;
  show({ScriptedToolkit::key(key::enter), ScriptedToolkit::select(key::down, b), ScriptedToolkit::key(key::esc),
        ScriptedToolkit::select(0, a), ScriptedToolkit::key(key::ctrl_o)});

  // The values set are looked at in the blocks below.
  const Lines expected = {
      "toolkit get field 1", "toolkit set field 1",
      "toolkit get field 2", "toolkit set field 2",
      "toolkit get field 3", "toolkit set field 3",
      "toolkit converse PSETUP",  // Enter: shown again as it was
      "toolkit converse PSETUP",  // Down to row b
      "toolkit get field 2", "toolkit set field 2",
      "toolkit get field 3", "toolkit set field 3",
      "toolkit converse PSETUP",  // Esc
      "toolkit converse PSETUP",  // a click on row a
      "toolkit get field 2", "toolkit set field 2",
      "toolkit get field 3", "toolkit set field 3",
      "toolkit converse PSETUP",  // Ctrl+O
  };
  EXPECT_EQ(testing::without_values(testing::lines_of(h.journal, {"toolkit "})), expected);
  // Guiné is taken for any country digit but 0 to 2.
  EXPECT_EQ(pictures(), (std::vector<std::string>{"cd_rm.bmp   1/214", "cd_gui.bmp  1/124", "cd_mf.bmp   1/214",
                                                  "cd_ang.bmp  1/124", "cd_mf.bmp   1/214", "cd_por.bmp  1/124"}));
  EXPECT_EQ(dir_value(), g + a + b + g + " ");

  // Every conversation is handed ICON-F2 in state "h" and the item before the field data cleared.
  for (const auto& block : h.toolkit.conversation_blocks) {
    EXPECT_EQ(block[ConversationBlock::small_item_offset], 0);
    EXPECT_EQ(block[192 + 57 + 9 + 4], 'h');
  }
  EXPECT_EQ(main_window().small_item_first_byte(), 0);

  EXPECT_EQ(run().versions.current_row.view(), a);
  EXPECT_EQ(run().choices.runtime.view(), "mf");
  EXPECT_EQ(run().choices.country_folder.view(), "portugal");
  EXPECT_EQ(run().choices.country_digit.view(), "0");
  EXPECT_EQ(run().destination_folder.str(), padded80("c:\\a"));
}

TEST_F(VersionsList, LeavingTakesTheSelectedFolderButTheChoicesOfTheRowAppliedLast) {
  files().put(mf_file, registry_line("06.401", "c:\\b") + registry_line("06.400", "c:\\a", "pos"));
  files().put(rm_file, registry_line("06.402", "c:\\c"));
  show({ScriptedToolkit::select(key::f2, row("c:\\a", true, "MfCobol", " 6.400"))});
  EXPECT_EQ(run().destination_folder.str(), padded80("c:\\a"));
  EXPECT_EQ(run().choices.runtime.view(), "rm");
  EXPECT_EQ(run().choices.country_digit.view(), "2");
}

// An installation whose folder is longer than the 40 characters of its row is updated in its own
// folder, not in the folder its first 40 characters name.
TEST_F(VersionsList, ALongFolderIsTakenWhole) {
  std::string long_folder = "c:\\instalacoes\\lojas\\centro-comercial\\loja-12";  // 46 characters
  std::string cut_folder = long_folder.substr(0, 40);
  std::string f69 = "c:\\" + std::string(66, 'z');
  files().put(mf_file, registry_line("06.400", long_folder, "pos") + registry_line("06.400", cut_folder) +
                           registry_line("06.401", f69));
  std::string long_row = row(long_folder, true, "MfCobol", " 6.400");
  std::string cut_row = row(cut_folder, false, "MfCobol", " 6.400");
  std::string row69 = row(f69, false, "MfCobol", " 6.401");
  struct Case {
    std::string selected;
    std::string folder;
  };
  const Case cases[] = {{long_row, long_folder}, {cut_row, cut_folder}, {row69, f69}};
  for (const Case& c : cases) {
    Harness fresh(std::make_unique<HostRecordFiles>());
    static_cast<HostRecordFiles&>(*fresh.record_files).put(mf_file, *files().contents(mf_file));
    show_in(fresh, {ScriptedToolkit::select(key::down, c.selected), ScriptedToolkit::key(key::f2)});
    EXPECT_EQ(fresh.run->destination_folder.str(), padded80(c.folder)) << c.folder;
    EXPECT_EQ(fresh.run->ui.conversation(Panel::installed_versions).field_data_text(), c.selected);
  }
  // Row 1, selected at first, is the highest version's.
  show({ScriptedToolkit::key(key::ctrl_o)});
  EXPECT_EQ(run().destination_folder.str(), padded80(f69));
}

// Two shops whose folders agree in the 40 characters a row shows, with the same mark, runtime and
// version: their rows are the same text, and which one the user chose cannot be told. Neither
// whole folder is handed on, only the 40 characters both rows show; a row of one folder listed
// twice keeps its whole folder.
TEST_F(VersionsList, RowsOfOneTextAndTwoFoldersHandOnWhatTheyShow) {
  const std::string shared = "c:\\instalacoes\\lojas\\centro-comercial\\";  // 38 characters
  const std::string first = shared + "loja-12", second = shared + "loja-17";
  const std::string other = "c:\\zeq";
  const std::string both_rows = row(first, true, "MfCobol", " 6.400");
  const std::string other_row = row(other, true, "MfCobol", " 6.400");
  struct Case {
    std::string what;
    std::string mf;
    std::string selected;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {"the first of the two", registry_line("06.400", first, "pos") + registry_line("06.400", second, "pos"),
       both_rows, both_rows.substr(0, 40)},
      {"the two behind another row",
       registry_line("06.400", other, "pos") + registry_line("06.400", second, "pos") +
           registry_line("06.400", first, "pos"),
       both_rows, both_rows.substr(0, 40)},
      {"another row beside them",
       registry_line("06.400", first, "pos") + registry_line("06.400", other, "pos") +
           registry_line("06.400", second, "pos"),
       other_row, other},
      {"one folder recorded twice", registry_line("06.400", first, "pos") + registry_line("06.400", first, "pos"),
       both_rows, first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness fresh(std::make_unique<HostRecordFiles>());
    static_cast<HostRecordFiles&>(*fresh.record_files).put(mf_file, c.mf);
    show_in(fresh, {ScriptedToolkit::select(key::down, c.selected), ScriptedToolkit::key(key::ctrl_o)});
    EXPECT_EQ(fresh.run->destination_folder.str(), padded80(c.folder));
  }
}

TEST_F(VersionsList, SixtyNineEntriesFillTheListAndTheRmFileIsNotRead) {
  std::string mf;
  for (int i = 1; i <= 70; ++i) mf += registry_line("06.400", "c:\\loja" + std::to_string(i));
  files().put(mf_file, mf);
  files().put(rm_file, registry_line("06.409", "c:\\rm"));
  show({ScriptedToolkit::key(key::f3)});
  EXPECT_EQ(run().versions.list_position, 3991);
  std::string value = dir_value();
  ASSERT_EQ(value.size(), 3991u);
  EXPECT_EQ(value.substr(0, 57), row("c:\\loja1", false, "MfCobol", " 6.400"));
  EXPECT_EQ(value.substr(69 * 57, 57), row("c:\\loja69", false, "MfCobol", " 6.400"));
  EXPECT_EQ(value.substr(70 * 57), " ");
  const std::vector<std::string> opens = {"input c:/zeqexemf/zeqinst.dir 00", "input c:/zeqexemf/zeqinst.dir 00"};
  EXPECT_EQ(files().opens, opens);
}

TEST_F(VersionsList, AnEntryFoundInTheRmFileLeavesTheMfFileUnread) {
  files().put(mf_file, registry_line("06.300", "c:\\velha"));
  files().put(rm_file, registry_line("06.401", "c:\\r"));
  show({ScriptedToolkit::key(key::f3)});
  const std::vector<std::string> opens = {"input c:/zeqexemf/zeqinst.dir 00", "input c:/zeqexerm/zeqinst.dir 00",
                                          "input c:/zeqexerm/zeqinst.dir 00"};
  EXPECT_EQ(files().opens, opens);
  std::string r = row("c:\\r", false, "RmCobol", " 6.401");
  EXPECT_EQ(dir_value(), r + r + " ");
}

struct Leaving {
  std::int16_t key_code;
  bool stays_open;
};

class VersionsListLeaving : public VersionsList, public ::testing::WithParamInterface<Leaving> {};

TEST_P(VersionsListLeaving, ClosesTheWindowForAllButOkAndF2) {
  files().put(mf_file, registry_line("06.400", "c:\\a"));
  show({ScriptedToolkit::key(GetParam().key_code)});
  EXPECT_EQ(main_window().key_code(), GetParam().key_code);
  EXPECT_EQ(run().ui.window_flag(Panel::installed_versions), GetParam().stays_open ? '1' : '0');
  EXPECT_EQ(testing::lines_of(h.journal, {"toolkit "}).back(),
            GetParam().stays_open ? "toolkit converse PSETUP" : "toolkit close window");
  EXPECT_EQ(run().destination_folder.str(), padded80("c:\\a"));
}

INSTANTIATE_TEST_SUITE_P(FiveKeys, VersionsListLeaving,
                         ::testing::Values(Leaving{key::close_code, false}, Leaving{key::f3, false},
                                           Leaving{key::ctrl_c, false}, Leaving{key::ctrl_o, true},
                                           Leaving{key::f2, true}));

}  // namespace
}  // namespace zeq
