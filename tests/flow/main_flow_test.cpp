#include "controller/main_flow.h"

#include <gtest/gtest.h>

#include "support/fakes.h"
#include "ui/key_codes.h"
#include "ui/message_boxes.h"

namespace zeq {
namespace {

using testing::Harness;
using testing::ScriptedToolkit;
using testing::ToolkitCall;

TEST(MainFlow, WithoutTheCdOnlyTheErrorBoxIsShownAndTheRunEndsWithItsResult) {
  Harness h;
  h.os.folder = "C:\\TEMP";
  h.toolkit.script({ScriptedToolkit::reply('\0')});
  EXPECT_EQ(h.run_installer(), 1048);
  ASSERT_EQ(h.toolkit.calls.size(), 1u);
  EXPECT_EQ(h.toolkit.calls[0], (ToolkitCall{toolkit_op::message_box, "ZEQ-Software      Erro de Instala\xE7\xE3o"}));
  const auto& block = h.toolkit.message_blocks[0];
  EXPECT_EQ(le::load16(std::span<const std::uint8_t>(block).subspan(14, 2)), 1);
  EXPECT_EQ(block[16], 's');
  EXPECT_EQ(block[17], 0);
  EXPECT_EQ(block[18], 0);
  std::string text(reinterpret_cast<const char*>(block.data()) + 80, 180);
  std::string expected = "N\xE3o foi encontrado \"CD de Instala\xE7\xE3o\"";
  EXPECT_EQ(text, expected + std::string(180 - expected.size(), ' '));
  // No variable was set and no folder changed once the check failed.
  for (const auto& op : h.os.operations) {
    EXPECT_TRUE(op.rfind("set ", 0) != 0 && op.rfind("change folder", 0) != 0) << op;
  }
  EXPECT_FALSE(h.unzip.released);
}

TEST(MainFlow, WithoutEarlierInstallationsTheWizardRunsWithPsetupBehindIt) {
  Harness h;
  h.os.add_file("D:\\autorun\\bin\\setup.exe");
  h.toolkit.script({ScriptedToolkit::key(key::f3)});  // leaves the component window
  EXPECT_EQ(h.run_installer(), 1000 + toolkit_op::toolkit_end);
  std::vector<ToolkitCall> expected = {
      {toolkit_op::toolkit_start, "ZEQ     "},  {toolkit_op::load_panel, "PSETUP  "},
      {toolkit_op::open_window, "PSETUP  "},   {toolkit_op::show_window, ""},
      {toolkit_op::load_panel, "PSETACT "},    {toolkit_op::open_window, "PSETACT "},
      {toolkit_op::show_window, ""},           {toolkit_op::converse, "PSETACT "},
      {toolkit_op::close_window, ""},          {toolkit_op::select_window, "PSETUP  "},
      {toolkit_op::close_window, ""},          {toolkit_op::toolkit_end, ""},
  };
  EXPECT_EQ(h.toolkit.calls, expected);
  EXPECT_TRUE(h.unzip.released);
  EXPECT_TRUE(h.folder_dialog.released);
  EXPECT_EQ(h.os.operations.back(), "end run 1016");
}

}  // namespace
}  // namespace zeq
