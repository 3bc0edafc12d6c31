#include "controller/startup.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace zeq {
namespace {

using testing::Harness;

std::string visible(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\0' ? std::string("<0>") : std::string(1, c);
  return out;
}

struct StartCase {
  std::string name;
  std::string start_folder;
  std::vector<std::string> files;  // what exists on the machine
  std::string cd_root;             // up to its first NUL
  char cd_suffix;
  std::vector<std::string> checks;  // every file checked, in order
  std::string current_folder;
  std::string sp2cfg;
};

class StartupEdges : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartupEdges, FindsTheCdAndPreparesTheToolkit) {
  const StartCase& c = GetParam();
  Harness h;
  h.os.folder = c.start_folder;
  for (const auto& f : c.files) h.os.add_file(f);
  ASSERT_EQ(h.until_end(prepare_startup_environment), std::nullopt);
  const StartupItems& s = h.run->startup;
  EXPECT_EQ(s.cd_root.until_nul(), c.cd_root);
  EXPECT_EQ(s.cd_suffix, c.cd_suffix);
  std::vector<std::string> checks, changes;
  for (const auto& op : h.journal) {
    if (op.rfind("check ", 0) == 0 && op.find("msvcrt") == std::string::npos) checks.push_back(op.substr(6));
    if (op.rfind("change folder ", 0) == 0) changes.push_back(op.substr(14));
  }
  EXPECT_EQ(checks, c.checks);
  EXPECT_EQ(changes, std::vector<std::string>{c.current_folder});
  EXPECT_EQ(h.os.variables["sp2cfg"], c.sp2cfg);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupEdges,
    ::testing::Values(
        StartCase{"CdRoot", "D:\\AUTORUN\\BIN", {"D:\\autorun\\bin\\setup.exe"}, "D:\\", '\0',
                  {"D:\\autorun\\bin\\setup.exe"}, "D:\\autorun\\bin", "D:\\autorun\\bin\\zeqsp2.cfg"},
        StartCase{"LowerCase", "d:\\autorun\\bin", {"D:\\autorun\\bin\\setup.exe"}, "D:\\", '\0',
                  {"D:\\autorun\\bin\\setup.exe"}, "D:\\autorun\\bin", "D:\\autorun\\bin\\zeqsp2.cfg"},
        StartCase{"CopiedToDisk", "C:\\INST\\AUTORUN\\BIN", {"C:\\INST\\autorun\\bin\\setup.exe"}, "C:\\INST\\",
                  '\0', {"C:\\INST\\autorun\\bin\\setup.exe"}, "C:\\INST\\autorun\\bin",
                  "C:\\INST\\autorun\\bin\\zeqsp2.cfg"},
        // Without the marker the drives are probed at their roots, from D:, and the blank
        // suffix trails every checked name (the primitive drops it).
        StartCase{"ProbeFindsE", "C:\\TEMP", {"E:\\autorun\\bin\\setup.exe"}, "E:\\", ' ',
                  {"C:\\TEMPautorun\\bin\\setup.exe", "D:\\autorun\\bin\\setup.exe", "E:\\autorun\\bin\\setup.exe"},
                  "E:\\autorun\\bin", "E:\\autorun\\bin\\zeqsp2.cfg"},
        StartCase{"DeeperFolder", "D:\\AUTORUN\\BIN\\SUB", {"D:\\autorun\\bin\\setup.exe\\"}, "D:\\", '\\',
                  {"D:\\autorun\\bin\\setup.exe\\"}, "D:\\autorun\\bin\\", "D:\\autorun\\bin\\zeqsp2.cfg"}),
    [](const ::testing::TestParamInfo<StartCase>& p) { return p.param.name; });

// The whole start-up, in its order: the CD check, the CD folder made current, the toolkit's two
// variables, then the Windows folder and its system folder.
TEST(Startup, OperationsInTheirOrder) {
  Harness h;
  h.os.add_file("D:\\autorun\\bin\\setup.exe");
  h.os.add_file("C:\\WINDOWS\\system32\\msvcrt.dll");
  ASSERT_EQ(h.until_end(prepare_startup_environment), std::nullopt);
  EXPECT_EQ(h.journal, (std::vector<std::string>{
                                 "get current folder",
                                 "check D:\\autorun\\bin\\setup.exe",
                                 "change folder D:\\autorun\\bin",
                                 "set sp2cfg=D:\\autorun\\bin\\zeqsp2.cfg",
                                 "set hjxcfg=D:\\autorun\\bin\\zeqhjx.cfg",
                                 "read windir",
                                 "check C:\\WINDOWS\\system32\\msvcrt.dll",
                             }));
  EXPECT_EQ(h.run->startup.uses_system32, 'S');
  EXPECT_TRUE(testing::lines_of(h.journal, {"toolkit "}).empty());
}

TEST(Startup, StartFolderIsUpperCasedAndKeepsTheNulsBehindIt) {
  Harness h;
  h.os.folder = "d:\\autorun\\bin";
  h.os.add_file("D:\\autorun\\bin\\setup.exe");
  ASSERT_EQ(h.until_end(prepare_startup_environment), std::nullopt);
  EXPECT_EQ(visible(h.run->startup.start_folder.view().substr(0, 16)), "D:\\AUTORUN\\BIN<0><0>");
  EXPECT_EQ(h.run->startup.start_cd_root, h.run->startup.cd_root);
}

TEST(Startup, AccentedLettersAreNotUpperCased) {
  Harness h;
  h.os.folder = "c:\\instala\xE7\xE3o\\autorun\\bin";
  h.os.add_file("C:\\INSTALA\xE7\xE3O\\autorun\\bin\\setup.exe");
  ASSERT_EQ(h.until_end(prepare_startup_environment), std::nullopt);
  EXPECT_EQ(h.run->startup.cd_root.until_nul(), "C:\\INSTALA\xE7\xE3O\\");
}

TEST(Startup, ProbeReplacesTheCdRootButNotTheStartCdRoot) {
  Harness h;
  h.os.folder = "C:\\TEMP";
  h.os.add_file("F:\\autorun\\bin\\setup.exe");
  ASSERT_EQ(h.until_end(prepare_startup_environment), std::nullopt);
  EXPECT_EQ(h.run->startup.cd_root.until_nul(), "F:\\");
  EXPECT_EQ(h.run->startup.start_cd_root.until_nul(), "C:\\TEMP");
  EXPECT_NE(h.run->startup.start_cd_root, h.run->startup.cd_root);
}

// The probe runs from D: to Z: and no further: a CD on Z: is still found, and without one every
// drive is tried once before the error.
TEST(Startup, ProbeTriesEveryDriveFromDToZOnce) {
  struct Case {
    std::vector<std::string> files;
    std::optional<std::int32_t> ended;  // the result of the CD error box
  } cases[] = {
      {{"Z:\\autorun\\bin\\setup.exe"}, std::nullopt},
      {{}, 1048},
  };
  std::vector<std::string> probes = {"check C:\\TEMPautorun\\bin\\setup.exe"};
  for (char drive = 'D'; drive <= 'Z'; ++drive) probes.push_back(std::string("check ") + drive + ":\\autorun\\bin\\setup.exe");
  for (const Case& c : cases) {
    Harness h;
    h.os.folder = "C:\\TEMP";
    for (const auto& f : c.files) h.os.add_file(f);
    if (c.ended) h.toolkit.script({testing::ScriptedToolkit::reply('\0')});
    EXPECT_EQ(h.until_end(prepare_startup_environment), c.ended);
    std::vector<std::string> checks;
    for (const auto& op : h.journal) {
      if (op.rfind("check ", 0) == 0 && op.find("msvcrt") == std::string::npos) checks.push_back(op);
    }
    EXPECT_EQ(checks, probes);
    EXPECT_EQ(testing::lines_of(h.journal, {"toolkit "}).size(), c.ended ? 1u : 0u);
  }
}

TEST(Startup, NetworkShareWithoutTheCdGivesTheErrorWithoutAnyProbe) {
  Harness h;
  h.os.folder = "\\\\SERVER\\SHARE\\AUTORUN\\BIN";
  h.toolkit.script({testing::ScriptedToolkit::reply('\0')});
  auto code = h.until_end(prepare_startup_environment);
  EXPECT_EQ(code, 1048);  // the result of the message box
  std::vector<std::string> checks;
  for (const auto& op : h.journal) if (op.rfind("check ", 0) == 0) checks.push_back(op);
  EXPECT_EQ(checks, std::vector<std::string>{"check \\\\SERVER\\SHARE\\autorun\\bin\\setup.exe"});
}

TEST(Startup, SystemFolderVariantAndAWindowsFolderWithABlank) {
  struct Case {
    std::optional<std::string> windir;
    std::vector<std::string> files;
    std::string windows_folder;
    char uses_system32;
    std::string check;
  } cases[] = {
      {"C:\\WINDOWS", {"C:\\WINDOWS\\system32\\msvcrt.dll"}, "C:\\WINDOWS", 'S', "check C:\\WINDOWS\\system32\\msvcrt.dll"},
      {"C:\\WINDOWS", {}, "C:\\WINDOWS", 'N', "check C:\\WINDOWS\\system32\\msvcrt.dll"},
      {"C:\\MY WIN", {"C:\\MY WIN\\system32\\msvcrt.dll"}, "C:\\MY WIN", 'N', "check C:\\MY\\system32\\msvcrt.dll"},
      {std::nullopt, {}, "", 'N', "check \\system32\\msvcrt.dll"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.os.variables.erase("windir");
    if (c.windir) h.os.variables["windir"] = *c.windir;
    h.os.add_file("D:\\autorun\\bin\\setup.exe");
    for (const auto& f : c.files) h.os.add_file(f);
    ASSERT_EQ(h.until_end(prepare_startup_environment), std::nullopt);
    EXPECT_EQ(h.run->startup.windows_folder.trimmed(), c.windows_folder);
    EXPECT_EQ(h.run->startup.uses_system32, c.uses_system32);
    EXPECT_EQ(h.journal.back(), c.check);
  }
}

}  // namespace
}  // namespace zeq
