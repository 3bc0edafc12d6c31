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

// Every toolkit call and every release of a module, in the order made.
struct CallLog {
  std::vector<std::string> lines;
};

class LoggingToolkit : public Toolkit {
 public:
  LoggingToolkit(Toolkit& inner, CallLog& log) : inner_(inner), log_(log) {}
  std::int32_t call(std::int16_t operation, std::span<std::uint8_t> block) override {
    log_.lines.push_back(testing::operation_name(operation));
    return inner_.call(operation, block);
  }

 private:
  Toolkit& inner_;
  CallLog& log_;
};

template <typename Request>
class LoggingModule : public OutsideModule<Request> {
 public:
  LoggingModule(OutsideModule<Request>& inner, CallLog& log, std::string name)
      : inner_(inner), log_(log), name_(std::move(name)) {}
  std::int32_t call(Request& request) override { return inner_.call(request); }
  void release() override {
    log_.lines.push_back("release " + name_);
    inner_.release();
  }

 private:
  OutsideModule<Request>& inner_;
  CallLog& log_;
  std::string name_;
};

// The two modules are released, the extractor first, before the windows are closed and the
// toolkit ended.
TEST(MainFlow, ModulesAreReleasedInTheirOrderBeforeTheWindowsClose) {
  Harness h;
  h.os.add_file("D:\\autorun\\bin\\setup.exe");
  CallLog log;
  LoggingToolkit toolkit(h.toolkit, log);
  LoggingModule<FolderDialogRequest> folder_dialog(h.folder_dialog, log, "ZEQDLG32");
  LoggingModule<UnzipRequest> unzip(h.unzip, log, "ZEQUNZIP");
  h.run = std::make_unique<zeq::Run>(Services{h.os, toolkit, folder_dialog, unzip, *h.record_files});
  h.toolkit.script({ScriptedToolkit::key(key::f3)});  // leaves the component window
  EXPECT_EQ(h.run_installer(), 1000 + toolkit_op::toolkit_end);
  ASSERT_GE(log.lines.size(), 5u);
  const std::vector<std::string> tail(log.lines.end() - 5, log.lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"release ZEQUNZIP", "release ZEQDLG32", "select window", "close window",
                                            "toolkit end"}));
}

}  // namespace
}  // namespace zeq
