// The one-character codes the installer keeps in its items and blocks, read back as what they
// mean: each stored character, and characters outside the set, which every reader takes the way
// the installer always has; and the character each meaning is written as.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "ui/choice_tables.h"
#include "items/module_codes.h"
#include "items/startup_flags.h"
#include "registry/pos_mark.h"
#include "ui/definition_codes.h"
#include "ui/field_state.h"
#include "ui/message_codes.h"
#include "ui/window_state.h"

namespace zeq {
namespace {

using definition::KindCode;

// `read` takes each stored character or text of the table to its meaning.
template <typename Stored, typename Meaning, typename Read>
void expect_read(Read read, const std::vector<std::pair<Stored, Meaning>>& table) {
  for (const auto& [stored, meaning] : table) {
    EXPECT_EQ(read(stored), meaning) << "stored " << ::testing::PrintToString(stored);
  }
}

// `read` is what each stored character means; `written` what each meaning that is ever written
// is stored as.
template <typename Meaning>
void expect_codes(const std::vector<std::pair<char, Meaning>>& read,
                  const std::vector<std::pair<Meaning, char>>& written) {
  expect_read<char, Meaning>(meaning_of<Meaning>, read);
  for (const auto& [meaning, stored] : written) {
    EXPECT_EQ(flag_of(meaning), stored) << "meaning " << static_cast<int>(meaning);
  }
}

TEST(StoredCodes, FlagsOfTwoCodesTakeEveryOtherCharacterForTheSecond) {
  using enum SystemFolder;
  expect_codes<SystemFolder>({{'S', system32}, {'N', system}, {'s', system}, {' ', system}},
                             {{system32, 'S'}, {system, 'N'}});
  expect_codes<WindowState>(
      {{'1', WindowState::open}, {'0', WindowState::closed}, {'\0', WindowState::closed}, {'2', WindowState::closed}},
      {{WindowState::open, '1'}, {WindowState::closed, '0'}});
  expect_codes<PosMark>({{'X', PosMark::point_of_sale}, {' ', PosMark::none}, {'x', PosMark::none}},
                        {{PosMark::point_of_sale, 'X'}, {PosMark::none, ' '}});
  // Only a NUL adds nothing; a blank or a backslash is appended as it stands.
  expect_codes<CdSuffix>({{'\0', CdSuffix::none}, {' ', CdSuffix::appended}, {'\\', CdSuffix::appended}}, {});
  expect_codes<UnzipMode>({{'2', UnzipMode::standard}}, {{UnzipMode::standard, '2'}});
}

TEST(StoredCodes, FieldStates) {
  using enum FieldState;
  expect_codes<FieldState>({{'y', choosable}, {'g', display_only}, {'h', hidden}, {'p', list_field},
                            {'\0', unset}, {' ', unset}, {'Y', other}, {'x', other}},
                           {{choosable, 'y'}, {display_only, 'g'}, {hidden, 'h'}, {list_field, 'p'},
                            {unset, '\0'}});
}

TEST(StoredCodes, MessageBoxCodes) {
  expect_codes<BoxIcon>({{'s', BoxIcon::stop}, {'q', BoxIcon::question}, {'i', BoxIcon::information},
                         {'\0', BoxIcon::none}, {'S', BoxIcon::none}},
                        {{BoxIcon::stop, 's'}, {BoxIcon::question, 'q'}, {BoxIcon::information, 'i'},
                         {BoxIcon::none, '\0'}});
  expect_codes<BoxButton>({{'y', BoxButton::yes}, {'n', BoxButton::no}, {'o', BoxButton::ok},
                           {'\0', BoxButton::none}, {'N', BoxButton::none}},
                          {{BoxButton::yes, 'y'}, {BoxButton::no, 'n'}, {BoxButton::ok, 'o'},
                           {BoxButton::none, '\0'}});
  // A box closed without Yes or No, whatever the toolkit left.
  expect_codes<BoxReply>({{'y', BoxReply::yes}, {'n', BoxReply::no}, {'\0', BoxReply::none},
                          {'x', BoxReply::none}, {'Y', BoxReply::none}},
                         {{BoxReply::yes, 'y'}, {BoxReply::no, 'n'}, {BoxReply::none, '\0'}});
}

TEST(StoredCodes, DefinitionKindCodesAndFontFlags) {
  expect_codes<KindCode>({{'d', KindCode::picture}, {'n', KindCode::logo}, {'l', KindCode::list},
                          {'\0', KindCode::other}, {'L', KindCode::other}},
                         {{KindCode::picture, 'd'}, {KindCode::logo, 'n'}, {KindCode::list, 'l'}});
  using definition::FontFlag;
  EXPECT_EQ(definition::place_of(FontFlag::fixed_pitch), 0u);
  EXPECT_EQ(definition::place_of(FontFlag::bold), 1u);
  EXPECT_TRUE(definition::is_set(FontFlag::fixed_pitch, 'f'));
  EXPECT_TRUE(definition::is_set(FontFlag::bold, 'b'));
  for (char stored : {'\0', 'F', 'b'}) EXPECT_FALSE(definition::is_set(FontFlag::fixed_pitch, stored));
  for (char stored : {'\0', 'B', 'f'}) EXPECT_FALSE(definition::is_set(FontFlag::bold, stored));
}

TEST(StoredCodes, TextCodes) {
  using Text = std::string_view;
  expect_read<Text, FolderDialogAnswer>(
      folder_dialog_answer_of, {{"CAN", FolderDialogAnswer::cancelled}, {"I-O", FolderDialogAnswer::chosen},
                                {"can", FolderDialogAnswer::chosen}, {"   ", FolderDialogAnswer::chosen}});
  expect_read<Text, UnzipAnswer>(unzip_answer_of, {{"ERR", UnzipAnswer::failed}, {"UNZ", UnzipAnswer::extracted},
                                                   {"err", UnzipAnswer::extracted}, {"OK ", UnzipAnswer::extracted}});
  expect_read<Text, PosMark>(pos_mark_of, {{"pos", PosMark::point_of_sale}, {"   ", PosMark::none},
                                           {"POS", PosMark::none}, {"apl", PosMark::none}});
  EXPECT_EQ(mark_of(PosMark::point_of_sale), "pos");
  EXPECT_EQ(mark_of(PosMark::none), "   ");
}

TEST(StoredCodes, CountryDigitsBeyondTwoAreGuine) {
  using enum Country;
  expect_read<char, Country>(country_of_digit, {{'0', portugal}, {'1', angola}, {'2', mocambique}, {'3', guine},
                                                {'4', guine}, {' ', guine}, {'A', guine}});
  struct Edition {
    Country country;
    std::string_view digit, folder;
  };
  for (const Edition& e : {Edition{portugal, "0", "portugal"}, Edition{angola, "1", "angola"},
                           Edition{mocambique, "2", "mocambiq"}, Edition{guine, "3", "guine"}}) {
    EXPECT_EQ(row_of(e.country).digit, e.digit);
    EXPECT_EQ(row_of(e.country).folder, e.folder);
  }
}

}  // namespace
}  // namespace zeq
