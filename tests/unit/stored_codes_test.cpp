// The one-character codes the installer keeps in its items and blocks, read back as what they
// mean: each stored character, and one outside the set, which every reader takes the way the
// installer always has.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "controller/startup_flags.h"
#include "engine/module_codes.h"
#include "registry/pos_mark.h"
#include "ui/country_edition.h"
#include "ui/definition_codes.h"
#include "ui/field_state.h"
#include "ui/message_codes.h"
#include "ui/window_state.h"

namespace zeq {
namespace {

template <typename Code, typename Meaning>
struct Reading {
  Code stored;
  Meaning meaning;
};

// Reads every stored code of the table and writes back every meaning that is ever written.
template <typename Code, typename Meaning, typename Read>
void expect_readings(const std::vector<Reading<Code, Meaning>>& table, Read read) {
  for (const auto& [stored, meaning] : table) {
    EXPECT_EQ(read(stored), meaning) << "stored " << ::testing::PrintToString(stored);
  }
}

TEST(StoredCodes, SystemFolderIsSystem32OnlyForS) {
  expect_readings<char, SystemFolder>(
      {{'S', SystemFolder::system32}, {'N', SystemFolder::system}, {'s', SystemFolder::system},
       {' ', SystemFolder::system}},
      system_folder_of);
  EXPECT_EQ(flag_of(SystemFolder::system32), 'S');
  EXPECT_EQ(flag_of(SystemFolder::system), 'N');
}

TEST(StoredCodes, CdSuffixAddsNothingOnlyWhenNul) {
  expect_readings<char, CdSuffix>(
      {{'\0', CdSuffix::none}, {' ', CdSuffix::appended}, {'\\', CdSuffix::appended}}, cd_suffix_of);
}

TEST(StoredCodes, WindowIsOpenOnlyForOne) {
  expect_readings<char, WindowState>(
      {{'1', WindowState::open}, {'0', WindowState::closed}, {'\0', WindowState::closed},
       {'2', WindowState::closed}},
      window_state_of);
  EXPECT_EQ(flag_of(WindowState::open), '1');
  EXPECT_EQ(flag_of(WindowState::closed), '0');
}

TEST(StoredCodes, FieldStates) {
  expect_readings<char, FieldState>(
      {{'y', FieldState::choosable}, {'g', FieldState::display_only}, {'h', FieldState::hidden},
       {'p', FieldState::list_field}, {'\0', FieldState::unset}, {' ', FieldState::unset},
       {'Y', FieldState::other}, {'x', FieldState::other}},
      field_state_of);
  for (FieldState state : {FieldState::choosable, FieldState::display_only, FieldState::hidden,
                           FieldState::list_field}) {
    EXPECT_EQ(field_state_of(flag_of(state)), state);
  }
}

TEST(StoredCodes, MessageBoxCodes) {
  expect_readings<char, BoxIcon>({{'s', BoxIcon::stop}, {'q', BoxIcon::question},
                                  {'i', BoxIcon::information}, {'\0', BoxIcon::none},
                                  {'S', BoxIcon::none}},
                                 box_icon_of);
  expect_readings<char, BoxButton>({{'y', BoxButton::yes}, {'n', BoxButton::no}, {'o', BoxButton::ok},
                                    {'\0', BoxButton::none}, {'N', BoxButton::none}},
                                   box_button_of);
  // A box closed without Yes or No, whatever the toolkit left.
  expect_readings<char, BoxReply>({{'y', BoxReply::yes}, {'n', BoxReply::no}, {'\0', BoxReply::none},
                                   {'x', BoxReply::none}, {'Y', BoxReply::none}},
                                  box_reply_of);
  EXPECT_EQ(flag_of(BoxIcon::none), '\0');
  EXPECT_EQ(flag_of(BoxButton::none), '\0');
  EXPECT_EQ(flag_of(BoxReply::none), '\0');
  for (BoxIcon icon : {BoxIcon::stop, BoxIcon::question, BoxIcon::information}) {
    EXPECT_EQ(box_icon_of(flag_of(icon)), icon);
  }
  for (BoxButton button : {BoxButton::yes, BoxButton::no, BoxButton::ok}) {
    EXPECT_EQ(box_button_of(flag_of(button)), button);
  }
  for (BoxReply reply : {BoxReply::yes, BoxReply::no}) EXPECT_EQ(box_reply_of(flag_of(reply)), reply);
}

TEST(StoredCodes, ModuleAnswers) {
  expect_readings<std::string_view, FolderDialogAnswer>(
      {{"CAN", FolderDialogAnswer::cancelled}, {"I-O", FolderDialogAnswer::chosen},
       {"can", FolderDialogAnswer::chosen}, {"   ", FolderDialogAnswer::chosen}},
      folder_dialog_answer_of);
  expect_readings<std::string_view, UnzipAnswer>(
      {{"ERR", UnzipAnswer::failed}, {"UNZ", UnzipAnswer::extracted}, {"err", UnzipAnswer::extracted},
       {"OK ", UnzipAnswer::extracted}},
      unzip_answer_of);
  EXPECT_EQ(flag_of(UnzipMode::standard), '2');
}

TEST(StoredCodes, PointOfSaleMarks) {
  expect_readings<std::string_view, PosMark>(
      {{"pos", PosMark::point_of_sale}, {"   ", PosMark::none}, {"POS", PosMark::none},
       {"apl", PosMark::none}},
      pos_mark_of);
  expect_readings<char, PosMark>(
      {{'X', PosMark::point_of_sale}, {' ', PosMark::none}, {'x', PosMark::none}}, row_pos_mark_of);
  EXPECT_EQ(mark_of(PosMark::point_of_sale), "pos");
  EXPECT_EQ(mark_of(PosMark::none), "   ");
  EXPECT_EQ(row_flag_of(PosMark::point_of_sale), 'X');
  EXPECT_EQ(row_flag_of(PosMark::none), ' ');
}

TEST(StoredCodes, CountryDigitsBeyondTwoAreGuine) {
  expect_readings<char, Country>(
      {{'0', Country::portugal}, {'1', Country::angola}, {'2', Country::mocambique}, {'3', Country::guine},
       {'4', Country::guine}, {' ', Country::guine}, {'A', Country::guine}},
      country_of_digit);
  struct Edition {
    Country country;
    std::string_view digit, folder;
  };
  for (const Edition& e : {Edition{Country::portugal, "0", "portugal"}, Edition{Country::angola, "1", "angola"},
                           Edition{Country::mocambique, "2", "mocambiq"}, Edition{Country::guine, "3", "guine"}}) {
    EXPECT_EQ(digit_of(e.country), e.digit);
    EXPECT_EQ(folder_of(e.country), e.folder);
    EXPECT_EQ(country_of_digit(e.digit[0]), e.country);
  }
}

TEST(StoredCodes, DefinitionKindCodesAndFontFlags) {
  using definition::KindCode;
  expect_readings<char, KindCode>({{'d', KindCode::picture}, {'n', KindCode::logo}, {'l', KindCode::list},
                                   {'\0', KindCode::other}, {'L', KindCode::other}},
                                  definition::kind_code_of);
  for (KindCode kind : {KindCode::picture, KindCode::logo, KindCode::list}) {
    EXPECT_EQ(definition::kind_code_of(definition::flag_of(kind)), kind);
  }
  using definition::FontFlag;
  EXPECT_EQ(definition::place_of(FontFlag::fixed_pitch), 0u);
  EXPECT_EQ(definition::place_of(FontFlag::bold), 1u);
  EXPECT_TRUE(definition::is_set(FontFlag::fixed_pitch, 'f'));
  EXPECT_TRUE(definition::is_set(FontFlag::bold, 'b'));
  for (char stored : {'\0', 'F', 'b'}) EXPECT_FALSE(definition::is_set(FontFlag::fixed_pitch, stored));
  for (char stored : {'\0', 'B', 'f'}) EXPECT_FALSE(definition::is_set(FontFlag::bold, stored));
}

}  // namespace
}  // namespace zeq
