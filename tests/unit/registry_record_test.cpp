/*
 * Checks the 80-character registry record: 6 characters of version, 69 of folder, 3 of mark and 2
 * of line end. One helper makes a record from a line of text and the other gives a record's text
 * back, so a test can start from a stored line or compare the whole result. The tests cover
 * filling the fields, blanking them, and deciding whether an entry is usable and whether its
 * folder is a given one.
 */
#include "registry/registry_record.h"

#include <gtest/gtest.h>

#include <string>

#include "support/host_record_files.h"

namespace zeq {
namespace {

using testing::registry_line;

// The line must hold at least 80 characters, since copy_n reads that many without checking.
RegistryRecord record_of(const std::string& line) {
  RegistryRecord record;
  std::copy_n(line.begin(), 80, record.bytes().begin());
  return record;
}

std::string text_of(const RegistryRecord& record) { return std::string(record.bytes().data(), 80); }

TEST(RegistryRecord, IsBuiltFromTheChoicesCharacterByCharacter) {
  struct Case {
    const char* version;
    const char* digit;
    const char* entry_version;
  };
  // A 0 goes before the version's first character and a point behind it, then come the other two
  // characters and the digit. Blanks are kept: "7 1" with "2" gives "07. 12".
  const Case cases[] = {{"640", "0", "06.400"}, {"640", "3", "06.403"}, {"640", " ", "06.40 "}, {"7 1", "2", "07. 12"}};
  for (const Case& c : cases) {
    RegistryRecord record;
    record.set_entry_version(FixedText<3>(c.version), FixedText<1>(c.digit));
    EXPECT_EQ(record.entry_version(), c.entry_version) << c.version << c.digit;
  }

  RegistryRecord record;
  record.set_entry_version(FixedText<3>("640"), FixedText<1>("0"));
  record.set_entry_folder(FixedText<80>("c:\\usr\\zeq"));
  record.set_pos_mark("pos");
  record.set_line_end();
  EXPECT_EQ(text_of(record), "06.400c:\\usr\\zeq" + std::string(59, ' ') + "pos\r\n");

  // Only the first 69 characters of a longer folder are kept.
  std::string long_folder = "c:\\" + std::string(67, 'a');  // 70 characters
  record.set_entry_folder(FixedText<80>(long_folder));
  EXPECT_EQ(record.entry_folder(), long_folder.substr(0, 69));
  // A 70th character would land on the first place of the mark, so an intact mark shows the cut.
  EXPECT_EQ(record.pos_mark(), "pos");
}

TEST(RegistryRecord, ABlankedRecordIs78BlanksAndALineEnd) {
  RegistryRecord record = record_of(registry_line("06.400", "c:\\usr\\zeq", "pos"));
  record.blank();
  EXPECT_EQ(text_of(record), std::string(78, ' ') + "\r\n");
  EXPECT_EQ(text_of(RegistryRecord()), std::string(78, ' ') + "\r\n");
}

TEST(RegistryRecord, UsableEntries) {
  struct Case {
    const char* version;
    const char* folder;
    bool usable;
  };
  // The limit lies between 06.398 and 06.399. A blank passes as the last digit but not in either
  // of the first two places.
  const Case cases[] = {
      {"06.399", "c:\\a", true},  {"06.400", "c:\\a", true},  {"06.403", "c:\\a", true},
      {"07.000", "c:\\a", true},  {"10.000", "c:\\a", true},  {"06.398", "c:\\a", false},
      {"06.390", "c:\\a", false}, {"06.393", "c:\\a", false}, {"AB.400", "c:\\a", false},
      {" 6.400", "c:\\a", false}, {"0 .400", "c:\\a", false}, {"06.400", "", false},
      {"06.40 ", "c:\\a", true},  {"", "c:\\a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record_of(registry_line(c.version, c.folder)).is_usable(), c.usable)
        << "'" << c.version << "' '" << c.folder << "'";
  }
  // A folder that starts with blanks is still a folder.
  EXPECT_TRUE(record_of(registry_line("06.400", "   x")).is_usable());
}

TEST(RegistryRecord, FolderMatch) {
  // 3 + 66 characters fill the entry's folder exactly. With ten blanks and an x behind them the
  // destination is 80 long, and a difference in that last character alone must prevent the match.
  std::string f69 = "c:\\" + std::string(66, 'b');
  struct Case {
    std::string entry;
    std::string destination;
    bool matches;
  };
  const Case cases[] = {
      {"c:\\usr\\zeq", "c:\\usr\\zeq", true},
      {"c:\\usr\\zeq", "C:\\USR\\ZEQ", false},  // compared as stored
      {"c:\\usr\\zeq", "c:\\usr\\zeq\\", false},
      {"c:\\usr\\zeq", "c:\\usr", false},
      {f69, f69, true},
      {f69, f69 + "x", false},  // 70 characters never match
      {f69, f69 + std::string(10, ' ') + "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record_of(registry_line("06.400", c.entry)).matches_folder(FixedText<80>(c.destination)), c.matches)
        << c.entry << " / " << c.destination;
  }
}

}  // namespace
}  // namespace zeq
