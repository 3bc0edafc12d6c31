// The one-character codes the installer keeps in its items and blocks, read back as what they
// mean: each stored character, and characters outside the set, which every reader takes the way
// the installer always has; and the character each meaning is written as.
#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "items/country_edition.h"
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

// `read` is what each stored character means; `written` what each meaning that is ever written
// is stored as.
template <typename Meaning>
void expect_codes(const std::vector<std::pair<char, Meaning>>& read,
                  const std::vector<std::pair<Meaning, char>>& written) {
  for (const auto& [stored, meaning] : read) {
    EXPECT_EQ(meaning_of<Meaning>(stored), meaning)
        << "stored " << ::testing::PrintToString(stored);
  }
  for (const auto& [meaning, stored] : written) {
    EXPECT_EQ(flag_of(meaning), stored) << "meaning " << static_cast<int>(meaning);
  }
}

TEST(StoredCodes, FlagsOfTwoCodesTakeEveryOtherCharacterForTheSecond) {
  expect_codes<SystemFolder>({{'S', SystemFolder::system32},
                              {'N', SystemFolder::system},
                              {'s', SystemFolder::system},
                              {' ', SystemFolder::system}},
                             {{SystemFolder::system32, 'S'}, {SystemFolder::system, 'N'}});
  expect_codes<WindowState>({{'1', WindowState::open},
                             {'0', WindowState::closed},
                             {'\0', WindowState::closed},
                             {'2', WindowState::closed}},
                            {{WindowState::open, '1'}, {WindowState::closed, '0'}});
  expect_codes<PosMark>({{'X', PosMark::point_of_sale}, {' ', PosMark::none}, {'x', PosMark::none}},
                        {{PosMark::point_of_sale, 'X'}, {PosMark::none, ' '}});
  // Only a NUL adds nothing; a blank or a backslash is appended as it stands.
  expect_codes<CdSuffix>(
      {{'\0', CdSuffix::none}, {' ', CdSuffix::appended}, {'\\', CdSuffix::appended}}, {});
  expect_codes<UnzipMode>({{'2', UnzipMode::standard}}, {{UnzipMode::standard, '2'}});
}

TEST(StoredCodes, FieldStates) {
  expect_codes<FieldState>({{'y', FieldState::choosable},
                            {'g', FieldState::display_only},
                            {'h', FieldState::hidden},
                            {'p', FieldState::list_field},
                            {'\0', FieldState::unset},
                            {' ', FieldState::unset},
                            {'Y', FieldState::other},
                            {'x', FieldState::other}},
                           {{FieldState::choosable, 'y'},
                            {FieldState::display_only, 'g'},
                            {FieldState::hidden, 'h'},
                            {FieldState::list_field, 'p'},
                            {FieldState::unset, '\0'}});
}

TEST(StoredCodes, MessageBoxCodes) {
  expect_codes<BoxIcon>({{'s', BoxIcon::stop},
                         {'q', BoxIcon::question},
                         {'i', BoxIcon::information},
                         {'\0', BoxIcon::none},
                         {'S', BoxIcon::none}},
                        {{BoxIcon::stop, 's'},
                         {BoxIcon::question, 'q'},
                         {BoxIcon::information, 'i'},
                         {BoxIcon::none, '\0'}});
  expect_codes<BoxButton>(
      {{'y', BoxButton::yes},
       {'n', BoxButton::no},
       {'o', BoxButton::ok},
       {'\0', BoxButton::none},
       {'N', BoxButton::none}},
      {{BoxButton::yes, 'y'}, {BoxButton::no, 'n'}, {BoxButton::ok, 'o'}, {BoxButton::none, '\0'}});
  // A box closed without Yes or No, whatever the toolkit left.
  expect_codes<BoxReply>({{'y', BoxReply::yes},
                          {'n', BoxReply::no},
                          {'\0', BoxReply::none},
                          {'x', BoxReply::none},
                          {'Y', BoxReply::none}},
                         {{BoxReply::yes, 'y'}, {BoxReply::no, 'n'}, {BoxReply::none, '\0'}});
}

TEST(StoredCodes, DefinitionKindCodesAndFontFlags) {
  expect_codes<KindCode>({{'d', KindCode::picture},
                          {'n', KindCode::logo},
                          {'l', KindCode::list},
                          {'\0', KindCode::other},
                          {'L', KindCode::other}},
                         {{KindCode::picture, 'd'}, {KindCode::logo, 'n'}, {KindCode::list, 'l'}});
  using definition::FontFlag;
  EXPECT_EQ(definition::place_of(FontFlag::fixed_pitch), 0u);
  EXPECT_EQ(definition::place_of(FontFlag::bold), 1u);
  EXPECT_TRUE(definition::is_set(FontFlag::fixed_pitch, 'f'));
  EXPECT_TRUE(definition::is_set(FontFlag::bold, 'b'));
  for (char stored : {'\0', 'F', 'b'})
    EXPECT_FALSE(definition::is_set(FontFlag::fixed_pitch, stored));
  for (char stored : {'\0', 'B', 'f'}) EXPECT_FALSE(definition::is_set(FontFlag::bold, stored));
}

TEST(StoredCodes, TextCodes) {
  for (const auto& [action, answer] : std::vector<std::pair<std::string_view, FolderDialogAnswer>>{
           {"CAN", FolderDialogAnswer::cancelled},
           {"I-O", FolderDialogAnswer::chosen},
           {"can", FolderDialogAnswer::chosen},
           {"   ", FolderDialogAnswer::chosen}}) {
    EXPECT_EQ(folder_dialog_answer_of(action), answer) << action;
  }
  for (const auto& [action, answer] :
       std::vector<std::pair<std::string_view, UnzipAnswer>>{{"ERR", UnzipAnswer::failed},
                                                             {"UNZ", UnzipAnswer::extracted},
                                                             {"err", UnzipAnswer::extracted},
                                                             {"OK ", UnzipAnswer::extracted}}) {
    EXPECT_EQ(unzip_answer_of(action), answer) << action;
  }
  for (const auto& [mark, meaning] :
       std::vector<std::pair<std::string_view, PosMark>>{{"pos", PosMark::point_of_sale},
                                                         {"   ", PosMark::none},
                                                         {"POS", PosMark::none},
                                                         {"apl", PosMark::none}}) {
    EXPECT_EQ(pos_mark_of(mark), meaning) << mark;
  }
  EXPECT_EQ(mark_of(PosMark::point_of_sale), "pos");
  EXPECT_EQ(mark_of(PosMark::none), "   ");
}

TEST(StoredCodes, CountryDigitsBeyondTwoAreGuine) {
  for (const auto& [digit, country] :
       std::vector<std::pair<char, Country>>{{'0', Country::portugal},
                                             {'1', Country::angola},
                                             {'2', Country::mocambique},
                                             {'3', Country::guine},
                                             {'4', Country::guine},
                                             {' ', Country::guine},
                                             {'A', Country::guine}}) {
    EXPECT_EQ(country_of_digit(digit), country) << digit;
  }
  struct Edition {
    Country country;
    std::string_view digit, folder;
  };
  for (const Edition& e :
       {Edition{Country::portugal, "0", "portugal"}, Edition{Country::angola, "1", "angola"},
        Edition{Country::mocambique, "2", "mocambiq"}, Edition{Country::guine, "3", "guine"}}) {
    EXPECT_EQ(digit_of(e.country), e.digit);
    EXPECT_EQ(folder_of(e.country), e.folder);
  }
}

}  // namespace
}  // namespace zeq
