/*
 * Runs the installer from start to end through the Harness and checks its exit code and its
 * journal. The disk decides the road: with no setup.exe on a CD the run stops at an error box,
 * otherwise the wizard opens. Toolkit answers must be scripted before run_installer; lines_of then
 * picks the journal's lines by their prefix.
 */
#include "controller/main_flow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "ui/key_codes.h"
#include "ui/message_boxes.h"

namespace zeq {
namespace {

using testing::Harness;
using testing::Lines;
using testing::lines_of;
using testing::ScriptedToolkit;

TEST(MainFlow, WithoutTheCdOnlyTheErrorBoxIsShownAndTheRunEndsWithItsResult) {
  Harness h;
  h.os.folder = "C:\\TEMP";
  h.toolkit.script({ScriptedToolkit::reply('\0')});
  EXPECT_EQ(h.run_installer(), 1048);
  EXPECT_EQ(lines_of(h.journal, {"toolkit "}), Lines{"toolkit message box ZEQ-Software      Erro de Instala\xE7\xE3o"});
  const auto& block = h.toolkit.message_blocks[0];
  EXPECT_EQ(le::load16(std::span<const std::uint8_t>(block).subspan(14, 2)), 1);
  EXPECT_EQ(block[16], 's');
  EXPECT_EQ(block[17], 0);
  EXPECT_EQ(block[18], 0);
  std::string text(reinterpret_cast<const char*>(block.data()) + 80, 180);
  // The text has 37 single-byte characters, so 143 blanks fill the 180-byte field; a closing NUL
  // in it would fail the comparison.
  std::string expected = "N\xE3o foi encontrado \"CD de Instala\xE7\xE3o\"";
  EXPECT_EQ(text, expected + std::string(180 - expected.size(), ' '));
  // No variable was set and no folder changed once the check failed.
  for (const auto& op : h.journal) {
    EXPECT_TRUE(op.rfind("set ", 0) != 0 && op.rfind("change folder", 0) != 0) << op;
  }
  EXPECT_FALSE(h.unzip.released);
}

TEST(MainFlow, WithoutEarlierInstallationsTheWizardRunsWithPsetupBehindIt) {
  Harness h;
  h.os.add_file("D:\\autorun\\bin\\setup.exe");
  h.toolkit.script({ScriptedToolkit::key(key::f3)});  // leaves the component window
  EXPECT_EQ(h.run_installer(), 1000 + toolkit_op::toolkit_end);
  // The one F3 answers the one converse call. The first close takes the component window, which is
  // still the current one; PSETUP lies behind it and is selected before the second close.
  const Lines expected = {
      "toolkit toolkit start ZEQ", "toolkit load panel PSETUP",  "toolkit open window PSETUP",
      "toolkit show window",       "toolkit load panel PSETACT", "toolkit open window PSETACT",
      "toolkit show window",       "toolkit converse PSETACT",   "toolkit close window",
      "toolkit select window PSETUP", "toolkit close window",    "toolkit toolkit end",
  };
  EXPECT_EQ(lines_of(h.journal, {"toolkit "}), expected);
  EXPECT_TRUE(h.unzip.released);
  EXPECT_TRUE(h.folder_dialog.released);
  // The journal's last line carries the returned code as well: 1000 plus toolkit_end, which is 16.
  EXPECT_EQ(h.journal.back(), "end run 1016");
}

// The two modules are released, the extractor first, before the windows are closed and the
// toolkit ended.
TEST(MainFlow, ModulesAreReleasedInTheirOrderBeforeTheWindowsClose) {
  Harness h;
  h.os.add_file("D:\\autorun\\bin\\setup.exe");
  h.toolkit.script({ScriptedToolkit::key(key::f3)});  // leaves the component window
  EXPECT_EQ(h.run_installer(), 1000 + toolkit_op::toolkit_end);
  const Lines log = lines_of(h.journal, {"toolkit ", "release "});
  // With fewer than five lines, log.end() - 5 would point before the start of the log.
  ASSERT_GE(log.size(), 5u);
  const Lines tail(log.end() - 5, log.end());
  EXPECT_EQ(tail, (Lines{"release ZEQUNZIP", "release ZEQDLG32", "toolkit select window PSETUP", "toolkit close window",
                         "toolkit toolkit end"}));
}

}  // namespace
}  // namespace zeq
