/*
 * Turns installer choices into unzip requests and compares them, in order, with the expected ones,
 * including a run in which unzipping fails. A test fills an EngineRun through choose, calls an
 * extraction function on its Run, then reads back either the journal or the raw request blocks.
 * Runtime extraction is given only a start folder and the choices, while component extraction also
 * gets a version source folder and a target folder, both set by hand before the call.
 */
#include "engine/archive_extraction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_assembly.h"
#include "support/engine_run.h"

namespace zeq {
namespace {

using testing::EngineRun;
using Lines = std::vector<std::string>;

// Component extraction puts this folder in front of each archive name, so it must be set before
// that call. The text is terminated straight after the assignment, so that it ends where the
// folder does.
void set_version_source_folder(Run& run, std::string_view folder) {
  run.version_source_folder.assign(folder);
  nul_terminate(run.version_source_folder);
}

TEST(ArchiveExtraction, RuntimeArchivesGoIntoTheRootOfDriveC) {
  struct Case {
    const char* runtime;
    Lines expected;
  };
  const Case cases[] = {
      {"mf", {"unzip D:\\runtimes\\zeqexemf.ex@ -> c:\\", "unzip D:\\runtimes\\zeqexemf.co@ -> c:\\"}},
      {"rm", {"unzip D:\\runtimes\\zeqexerm.co@ -> c:\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime);
    // A fresh run for each row keeps the journal from carrying over the previous row's requests.
    EngineRun e;
    e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
    e.choose("pos", c.runtime);
    extract_runtime_archives(e.run());
    EXPECT_EQ(e.journal(), c.expected);
  }
}

// Every request as the module receives it: "UNZ", the two blank-padded paths, the part the
// installer never writes still zero bytes, and mode "2".
TEST(ArchiveExtraction, RequestIsFilledAsTheModuleExpects) {
  EngineRun e;
  e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
  e.choose("apl", "mf", "angola", "1", "640", "in@");
  extract_runtime_archives(e.run());
  set_version_source_folder(e.run(), "D:\\angola\\mf\\640");
  // Set between the two calls because the targets differ: the runtime requests are expected with
  // c:\, the four component requests with this folder.
  e.run().unzip_request.set_target_folder("c:\\usr\\zeq");
  extract_component_archives(e.run());

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"D:\\runtimes\\zeqexemf.ex@", "c:\\"},          {"D:\\runtimes\\zeqexemf.co@", "c:\\"},
      {"D:\\angola\\mf\\640\\zeq640_1.in@", "c:\\usr\\zeq"}, {"D:\\angola\\mf\\640\\zeq640_2.in@", "c:\\usr\\zeq"},
      {"D:\\angola\\mf\\640\\zeq640_3.in@", "c:\\usr\\zeq"}, {"D:\\angola\\mf\\640\\emp06401.in@", "c:\\usr\\zeq"},
  };
  // Stops the test on a wrong count, since the loop below indexes the requests by the size of the
  // expected list.
  ASSERT_EQ(e.h.unzip.requests.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto bytes = e.h.unzip.requests[i].bytes();
    std::string block(bytes.begin(), bytes.end());
    EXPECT_EQ(block.substr(0, 3), "UNZ") << i;
    // The fields sit back to back: 3 + 80 + 80 + 92 + 1 = 256 bytes. A path of 24 characters such
    // as D:\runtimes\zeqexemf.ex@ is therefore followed by 56 blanks, which the journal text does
    // not show.
    EXPECT_EQ(block.substr(3, 80), expected[i].first + std::string(80 - expected[i].first.size(), ' ')) << i;
    EXPECT_EQ(block.substr(83, 80), expected[i].second + std::string(80 - expected[i].second.size(), ' ')) << i;
    EXPECT_EQ(block.substr(163, 92), std::string(92, '\0')) << i;
    EXPECT_EQ(block[255], '2') << i;
  }
}

TEST(ArchiveExtraction, ComponentArchivesByComponentTypeAndCountry) {
  struct Case {
    const char* component;
    const char* archive_type;
    // Ends the base name from the fourth archive on, so "2" gives \emp06402.in@ and an empty
    // string gives \emp0640.in@. The first three names do not depend on it.
    const char* country_digit;
    Lines names;
  };
  const Case cases[] = {
      {"pos", "in@", "2",
       {"\\pos640_1.in@", "\\zeq640_2.in@", "\\zeq640_3.in@", "\\emp06402.in@", "\\pos06402.i1@",
        "\\fac06402.i1@", "\\fac06402.i2@", "\\fac06402.i3@"}},
      {"pos", "co@", "0",
       {"\\pos640_1.co@", "\\zeq640_2.co@", "\\zeq640_3.co@", "\\emp06400.co@", "\\pos06400.c1@",
        "\\fac06400.c1@", "\\fac06400.c2@", "\\fac06400.c3@"}},
      {"apl", "co@", "3", {"\\zeq640_1.co@", "\\zeq640_2.co@", "\\zeq640_3.co@", "\\emp06403.co@"}},
      {"apl", "in@", "", {"\\zeq640_1.in@", "\\zeq640_2.in@", "\\zeq640_3.in@", "\\emp0640.in@"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.component) + " " + c.archive_type + " " + c.country_digit);
    EngineRun e;
    e.choose(c.component, c.archive_type[0] == 'i' ? "mf" : "rm", "guine", c.country_digit, "640", c.archive_type);
    // The xx part matches neither runtime, which shows that the path comes from this folder and is
    // not rebuilt from the choices.
    set_version_source_folder(e.run(), "D:\\guine\\xx\\640");
    e.run().unzip_request.set_target_folder("C:\\ZEQ");
    extract_component_archives(e.run());
    Lines expected;
    for (const std::string& name : c.names) expected.push_back("unzip D:\\guine\\xx\\640" + name + " -> C:\\ZEQ");
    EXPECT_EQ(e.journal(), expected);
  }
}

// The renaming of archives 5 to 8 touches the archive's name only: a CD folder holding "\pos0",
// "co@", "1@" or "2@" is still the folder the archives are in.
TEST(ArchiveExtraction, RenamingLeavesTheVersionSourceFolderAlone) {
  EngineRun e;
  e.choose("pos", "rm", "portugal", "0", "640", "co@");
  const std::string folder = "E:\\pos0\\co@1@2@\\portugal\\rm\\640";
  set_version_source_folder(e.run(), folder);
  e.run().unzip_request.set_target_folder("c:\\usr\\zeq");
  extract_component_archives(e.run());
  Lines expected;
  for (const char* name : {"\\pos640_1.co@", "\\zeq640_2.co@", "\\zeq640_3.co@", "\\emp06400.co@",
                           "\\pos06400.c1@", "\\fac06400.c1@", "\\fac06400.c2@", "\\fac06400.c3@"}) {
    expected.push_back("unzip " + folder + name + " -> c:\\usr\\zeq");
  }
  EXPECT_EQ(e.journal(), expected);
}

TEST(ArchiveExtraction, BlankVersionAddsNothingAndLongPathsAreCutAt80) {
  {
    EngineRun e;
    e.choose("pos", "mf", "portugal", "1", "", "in@");
    // The folder ends in a backslash and the names begin with one, so the expected paths hold two
    // in a row.
    set_version_source_folder(e.run(), "D:\\portugal\\mf\\");
    e.run().unzip_request.set_target_folder("c:\\z");
    extract_component_archives(e.run());
    Lines expected;
    for (const char* name : {"\\pos_1.in@", "\\zeq_2.in@", "\\zeq_3.in@", "\\emp01.in@", "\\pos01.i1@",
                             "\\fac01.i1@", "\\fac01.i2@", "\\fac01.i3@"}) {
      expected.push_back(std::string("unzip D:\\portugal\\mf\\") + name + " -> c:\\z");
    }
    EXPECT_EQ(e.journal(), expected);
  }
  {
    EngineRun e;
    e.choose("pos", "mf", "portugal", "1", "640", "in@");
    // With 80 characters for the whole path, \pos640_1.in@ is cut to \pos640. All eight requests
    // are still made, even though several become identical, such as the three \fac064.
    const std::string folder = "D:\\" + std::string(70, 'p');  // 73 characters: 7 left for names
    set_version_source_folder(e.run(), folder);
    e.run().unzip_request.set_target_folder("c:\\z");
    extract_component_archives(e.run());
    // The cut names lose their type, so only "\pos0" is still there to be renamed.
    Lines expected;
    for (const char* name : {"\\pos640", "\\zeq640", "\\zeq640", "\\emp064", "\\pos064", "\\fac064",
                             "\\fac064", "\\fac064"}) {
      expected.push_back("unzip " + folder + name + " -> c:\\z");
    }
    EXPECT_EQ(e.journal(), expected);
  }
}

TEST(ArchiveExtraction, FailureClosesEveryWindowAndEndsTheRunWithToolkitEndsResult) {
  EngineRun e;
  // Index 0 makes the very first request fail; the journal still records it, marked ERR.
  e.h.unzip.fail_at = 0;
  e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
  e.choose("run", "rm");
  e.open_windows({Panel::installed_versions, Panel::runtime_only});
  auto code = e.h.until_end(extract_runtime_archives);
  // The sum equals the 1016 in the journal's last line, so the toolkit's end operation contributes
  // 16.
  EXPECT_EQ(code, 1000 + toolkit_op::toolkit_end);
  EXPECT_EQ(e.journal(), (Lines{
                             "unzip D:\\runtimes\\zeqexerm.co@ -> c:\\ ERR",
                             "toolkit select window PSETRUN",
                             "toolkit close window",
                             "toolkit select window PSETUP",
                             "toolkit close window",
                             "toolkit toolkit end",
                             "end run 1016",
                         }));
  // Closing must also reset the state kept in the run: all five flags are back to '0' after the
  // two windows opened above.
  EXPECT_EQ(e.run().ui.window_flags, (std::array<char, 5>{'0', '0', '0', '0', '0'}));
}

}  // namespace
}  // namespace zeq
