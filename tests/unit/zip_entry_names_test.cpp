#include <gtest/gtest.h>

#include "platform/zip/entry_names.h"

namespace zeq::zip {
namespace {

struct NameCase {
  std::string name;
  Reason refusal;
  std::string relative;
  bool folder;
};

TEST(ZipEntryNames, SafeNamesBecomePathsBelowTheTarget) {
  const NameCase cases[] = {
      {"a.txt", Reason::none, "a.txt", false},
      {"sub/dir/a.txt", Reason::none, "sub/dir/a.txt", false},
      {"sub\\dir\\a.txt", Reason::none, "sub/dir/a.txt", false},
      {"sub/", Reason::none, "sub", true},
      {"sub\\", Reason::none, "sub", true},
      {".hidden", Reason::none, ".hidden", false},
      {"a..b", Reason::none, "a..b", false},
      {"Instala\xC3\xA7\xC3\xA3o/Leia-me.txt", Reason::none, "Instala\xC3\xA7\xC3\xA3o/Leia-me.txt", false},
      {"console.txt", Reason::none, "console.txt", false},
      {"com10", Reason::none, "com10", false},
      {"lpt", Reason::none, "lpt", false},
      {"nula.txt", Reason::none, "nula.txt", false},
      {"./a.txt", Reason::none, "a.txt", false},
      {"./sub/./a.txt", Reason::none, "sub/a.txt", false},
      {"./", Reason::none, "", true},
      {"sub/./", Reason::none, "sub", true},
  };
  for (const auto& c : cases) {
    EntryPath path = check_entry_name(c.name);
    EXPECT_EQ(path.refusal, c.refusal) << c.name;
    EXPECT_EQ(path.relative, c.relative) << c.name;
    EXPECT_EQ(path.folder, c.folder) << c.name;
  }
}

TEST(ZipEntryNames, NamesThatLeaveTheTargetOrAreNotPlainFilesAreRefused) {
  const std::pair<std::string, Reason> cases[] = {
      {"", Reason::empty_component},
      {"/etc/passwd", Reason::absolute_path},
      {"\\Windows\\win.ini", Reason::absolute_path},
      {"//server/share/a.txt", Reason::absolute_path},
      {"\\\\server\\share\\a.txt", Reason::absolute_path},
      {"C:/Windows/a.dll", Reason::absolute_path},
      {"c:a.dll", Reason::absolute_path},
      {"z:\\a.dll", Reason::absolute_path},
      {"../a.txt", Reason::parent_folder},
      {"sub/../../a.txt", Reason::parent_folder},
      {"..\\a.txt", Reason::parent_folder},
      {"sub/..", Reason::parent_folder},
      {"a.txt:stream", Reason::colon},
      {"sub/a.txt::$DATA", Reason::colon},
      {"CON", Reason::device_name},
      {"con.txt", Reason::device_name},
      {"sub/NUL.tar.gz", Reason::device_name},
      {"Aux", Reason::device_name},
      {"prn/a.txt", Reason::device_name},
      {"COM1", Reason::device_name},
      {"com9.log", Reason::device_name},
      {"LPT1", Reason::device_name},
      {"lpt9.txt", Reason::device_name},
      {"con .txt", Reason::device_name},
      {"CONIN$", Reason::device_name},
      {"com\xC2\xB9", Reason::device_name},
      {"a.", Reason::trailing_dot_or_blank},
      {"a ", Reason::trailing_dot_or_blank},
      {"sub./a.txt", Reason::trailing_dot_or_blank},
      {".", Reason::trailing_dot_or_blank},
      {"sub/.", Reason::trailing_dot_or_blank},
      {"./..", Reason::parent_folder},
      {"...", Reason::trailing_dot_or_blank},
      {"a//b.txt", Reason::empty_component},
      {"sub//", Reason::empty_component},
      {"a\\/b.txt", Reason::empty_component},
      {"a?.txt", Reason::forbidden_character},
      {"a*.txt", Reason::forbidden_character},
      {"a|b", Reason::forbidden_character},
      {"a<b>", Reason::forbidden_character},
      {"\"a\"", Reason::forbidden_character},
      {"a\x01" "b", Reason::control_character},
      {"a\nb", Reason::control_character},
      {"a\x7F", Reason::control_character},
      {std::string("a\0b", 3), Reason::control_character},
  };
  for (const auto& [name, reason] : cases) {
    EntryPath path = check_entry_name(name);
    EXPECT_EQ(path.refusal, reason) << name;
    EXPECT_TRUE(path.relative.empty()) << name;
  }
}

TEST(ZipEntryNames, Cp437BytesBecomeTheirCharacters) {
  // "Código", box drawing, sharp s and the no-break space at 0xFF.
  EXPECT_EQ(cp437_to_utf8("C\xA2" "digo"), "C\xC3\xB3" "digo");
  EXPECT_EQ(cp437_to_utf8("\x80\x87\x82\xE1\xFF"), "\xC3\x87\xC3\xA7\xC3\xA9\xC3\x9F\xC2\xA0");
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
  EXPECT_EQ(cp437_to_utf8("plain/ascii.txt"), "plain/ascii.txt");
}

TEST(ZipEntryNames, OnlyWellFormedUtf8IsAccepted) {
  EXPECT_TRUE(is_valid_utf8("Instala\xC3\xA7\xC3\xA3o"));
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));              // cut
  EXPECT_FALSE(is_valid_utf8("\xC3\x28"));          // not a continuation
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong '/'
  EXPECT_FALSE(is_valid_utf8("\xE0\x80\xAE"));      // overlong '.'
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\x80"));
}

TEST(ZipEntryNames, NamesThatWindowsSeesAsOneFoldToOneKey) {
  EXPECT_EQ(folded_name("Readme.TXT"), folded_name("readme.txt"));
  EXPECT_EQ(folded_name("INSTALA\xC3\x87\xC3\x83O/A"), folded_name("instala\xC3\xA7\xC3\xA3o/a"));
  EXPECT_EQ(folded_name("\xC5\xA0"), folded_name("\xC5\xA1"));  // Š š
  EXPECT_NE(folded_name("a.txt"), folded_name("b.txt"));
  EXPECT_NE(folded_name("\xC3\x97"), folded_name("\xC3\xB7"));  // × and ÷ are not a pair
  // Upper case one unit to one: ß has none of its own, and a character beyond the BMP (Deseret
  // 𐐀 and 𐐨) is two units the file system leaves alone.
  EXPECT_EQ(folded_name("stra\xC3\x9F" "e"), "STRA\xC3\x9F" "E");
  EXPECT_NE(folded_name("\xF0\x90\x90\x80"), folded_name("\xF0\x90\x90\xA8"));
  EXPECT_EQ(folded_name("\xC7\x85"), folded_name("\xC7\x86"));  // title-case ǅ and ǆ
}

TEST(ZipEntryNames, ShortNameFormsAndNamesWindowsCannotHoldAreRefused) {
  const std::pair<std::string, Reason> cases[] = {
      {"LONGFI~1.TXT", Reason::short_name_alias},
      {"config~1.ini", Reason::short_name_alias},
      {"sub/PROGRA~2", Reason::short_name_alias},
      {"A~1", Reason::short_name_alias},
      {"AB~1234.C", Reason::short_name_alias},
      {"longfilename.txt", Reason::none},
      {"~1.txt", Reason::none},            // nothing before the tilde
      {"abcdefg~1.txt", Reason::none},     // seven before it
      {"abcdef~1.text", Reason::none},     // extension of four
      {"abc~x.txt", Reason::none},         // no digits after it
      {"abc~.txt", Reason::none},
      {"a~1.tar.gz", Reason::none},        // two dots: no short name has them
      {"backup~", Reason::none},
      {std::string(255, 'a'), Reason::none},
      {std::string(256, 'a'), Reason::name_too_long},
      {std::string(85 * 3, 'x'), Reason::none},
      // 255 UTF-16 units: 'ç' is one unit in two bytes, an emoji two units in four bytes.
      {std::string(254, 'a') + "\xC3\xA7", Reason::none},
      {std::string(254, 'a') + "\xF0\x9F\x98\x80", Reason::name_too_long},
  };
  for (const auto& [name, reason] : cases) {
    EXPECT_EQ(check_entry_name(name).refusal, reason) << name;
  }
  std::string deep;
  while (deep.size() < longest_relative_path) deep += "abcdefghi/";
  EXPECT_EQ(check_entry_name(deep.substr(0, longest_relative_path) + "/").refusal, Reason::none);
  EXPECT_EQ(check_entry_name(deep + "x").refusal, Reason::name_too_long);
}

}  // namespace
}  // namespace zeq::zip
