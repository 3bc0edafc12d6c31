#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controller/main_flow.h"
#include "support/registry_harness.h"
#include "ui/key_codes.h"

namespace zeq {
namespace {

using testing::Lines;
using testing::ScriptedToolkit;

// Longer than the 40 characters a row shows.
const std::string shop_folder = "c:\\zeq\\lojas\\centro-comercial-norte\\loja-12";
const std::string other_folder = "c:\\usr\\zeq";

// A run from the CD with earlier installations in both registry files: the highest version is the
// shop's point-of-sale installation with the runtime "rm" for Moçambique.
class EarlierInstallations : public testing::OverHostRegistry {
 protected:
  EarlierInstallations() {
    h.os.add_file("D:\\autorun\\bin\\setup.exe");
    files().put(mf_file, registry_line("06.400", other_folder));
    files().put(rm_file, registry_line("06.390", "c:\\velha") + registry_line("06.402", shop_folder, "pos"));
  }
  // The calls up to the first conversation of PSETUP: the window, then the list and its pictures
  // (the values set are looked at by the versions list's own tests).
  static Lines list_shown() {
    return {"toolkit toolkit start ZEQ", "toolkit load panel PSETUP", "toolkit open window PSETUP",
            "toolkit show window",       "toolkit get field 1",       "toolkit set field 1",
            "toolkit get field 2",       "toolkit set field 2",       "toolkit get field 3",
            "toolkit set field 3",       "toolkit converse PSETUP"};
  }
  Lines calls() { return testing::without_values(testing::lines_of(h.journal, {"toolkit "})); }
  Lines calls_from_start(std::size_t count) {
    Lines all = calls();
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size()))};
  }
  Lines last_calls(std::size_t count) {
    Lines all = calls();
    return {all.end() - static_cast<std::ptrdiff_t>(count), all.end()};
  }
};

TEST_F(EarlierInstallations, F2InstallsAtOnceWithTheChoicesAndTheWholeFolderOfTheRow) {
  h.folder_dialog.answers = {std::nullopt};  // then the cancel question, answered Yes
  h.toolkit.script({ScriptedToolkit::key(key::f2), ScriptedToolkit::reply('y')});
  EXPECT_EQ(h.run_installer(), 1000 + toolkit_op::toolkit_end);

  EXPECT_EQ(calls_from_start(11), list_shown());
  const InstallChoices& c = run().choices;
  EXPECT_EQ(c.component.view(), "pos");
  EXPECT_EQ(c.runtime.view(), "rm");
  EXPECT_EQ(c.archive_type.view(), "co@");
  EXPECT_EQ(c.country_folder.view(), "mocambiq");
  EXPECT_EQ(c.country_digit.view(), "2");
  EXPECT_EQ(c.version.view(), "640");
  EXPECT_EQ(run().ui.conversation(Panel::installed_versions).field_data_text(), row(shop_folder, true, "RmCobol", " 6.402"));
  // The install procedure starts the folder dialog in the shop's own folder.
  ASSERT_EQ(h.folder_dialog.requests.size(), 1u);
  EXPECT_EQ(h.folder_dialog.requests[0].folder(), padded80(shop_folder));
  EXPECT_EQ(h.folder_dialog.requests[0].program_file().substr(0, 10), "ZEQPOS.COB");
  // PSETUP stayed open behind the installation and is closed at the end.
  EXPECT_EQ(last_calls(3), (Lines{"toolkit select window PSETUP", "toolkit close window", "toolkit toolkit end"}));
  EXPECT_TRUE(h.unzip.released);
  EXPECT_TRUE(h.folder_dialog.released);
}

TEST_F(EarlierInstallations, UpdatingInTheSameFolderRewritesItsEntryInPlace) {
  h.folder_dialog.answers = {shop_folder};
  h.toolkit.script({ScriptedToolkit::key(key::f2), ScriptedToolkit::reply('\0')});  // the closing message
  // An old entry of the shop under the other runtime, too old to be listed.
  files().put(mf_file, registry_line("06.400", other_folder) + registry_line("06.300", shop_folder));
  h.run_installer();
  EXPECT_EQ(files().contents(rm_file),
            registry_line("06.390", "c:\\velha") + registry_line("06.402", shop_folder, "pos"));
  EXPECT_EQ(files().contents(mf_file), registry_line("06.400", other_folder) + testing::blank_registry_line());
  // Rewritten where it stood: the file was not extended.
  const std::vector<std::string> last_opens(files().opens.end() - 2, files().opens.end());
  EXPECT_EQ(last_opens, (std::vector<std::string>{"input_output c:/zeqexerm/zeqinst.dir 00",
                                                  "input_output c:/zeqexemf/zeqinst.dir 00"}));
  EXPECT_EQ(h.unzip.requests.back().target_folder(), padded80(shop_folder));
}

TEST_F(EarlierInstallations, CtrlOOnAnotherRowUpdatesThatApplicationInstallation) {
  std::string chosen = row(other_folder, false, "MfCobol", " 6.400");
  h.folder_dialog.answers = {std::nullopt};
  h.toolkit.script({ScriptedToolkit::select(key::down, chosen), ScriptedToolkit::key(key::ctrl_o),
                    ScriptedToolkit::reply('y')});
  h.run_installer();
  EXPECT_EQ(run().choices.component.view(), "apl");
  EXPECT_EQ(run().choices.runtime.view(), "mf");
  EXPECT_EQ(run().choices.country_folder.view(), "portugal");
  ASSERT_EQ(h.folder_dialog.requests.size(), 1u);
  EXPECT_EQ(h.folder_dialog.requests[0].folder(), padded80(other_folder));
  EXPECT_EQ(h.folder_dialog.requests[0].program_file().substr(0, 7), "ZEQ.INT");
}

TEST_F(EarlierInstallations, CtrlCClosesTheMainWindowForTheWizard) {
  h.toolkit.script({ScriptedToolkit::key(key::ctrl_c), ScriptedToolkit::key(key::f3)});
  EXPECT_EQ(h.run_installer(), 1000 + toolkit_op::toolkit_end);
  EXPECT_EQ(calls_from_start(12)[11], "toolkit close window");
  EXPECT_EQ(run().ui.window_flag(Panel::installed_versions), '0');
  // Closed for good: never selected again, not even to close it at the end.
  for (const std::string& call : calls()) EXPECT_NE(call, "toolkit select window PSETUP");
  EXPECT_TRUE(h.folder_dialog.requests.empty());
}

class EarlierInstallationsLeft : public EarlierInstallations,
                                 public ::testing::WithParamInterface<std::int16_t> {};

TEST_P(EarlierInstallationsLeft, EndsTheRunWithoutWizardOrInstallation) {
  h.toolkit.script({ScriptedToolkit::key(GetParam())});
  EXPECT_EQ(h.run_installer(), 1000 + toolkit_op::toolkit_end);
  Lines expected = list_shown();
  expected.push_back("toolkit close window");
  expected.push_back("toolkit toolkit end");
  EXPECT_EQ(calls_from_start(100), expected);
  EXPECT_TRUE(h.folder_dialog.requests.empty());
  EXPECT_TRUE(h.unzip.extractions().empty());
  EXPECT_TRUE(h.unzip.released);
  EXPECT_TRUE(h.folder_dialog.released);
  EXPECT_TRUE(h.toolkit.script_used_up());
}

INSTANTIATE_TEST_SUITE_P(F3AndCloseCode, EarlierInstallationsLeft, ::testing::Values(key::f3, key::close_code));

TEST(NoEarlierInstallation, UnusableEntriesLeadStraightToTheWizard) {
  testing::Harness h(std::make_unique<HostRecordFiles>());
  h.os.add_file("D:\\autorun\\bin\\setup.exe");
  auto& files = static_cast<HostRecordFiles&>(*h.record_files);
  files.put(mf_file, registry_line("06.398", "c:\\a") + std::string(78, ' ') + "\r\n");
  files.put(rm_file, registry_line("AB.400", "c:\\b"));
  h.toolkit.script({ScriptedToolkit::key(key::f3)});  // for the wizard's first window
  h.run_installer();
  EXPECT_TRUE(h.run->destination_folder.is_blank());
  for (const std::string& call : testing::lines_of(h.journal, {"toolkit "})) {
    EXPECT_NE(call, "toolkit converse PSETUP");
  }
}

}  // namespace
}  // namespace zeq
