/*
 * Runs the steps that put two controls and the runtime library in place, and compares the journal
 * of outside calls with expected lines. A test sets up any other Windows folder first, then calls
 * start_from, choose and install_controls in that order. start_from runs the start-up, which
 * settles the system32 or system form, and then empties the journal so that only the
 * installation's calls are compared. The two tests with odd Windows folders pick lines by index
 * from the same thirteen-line sequence.
 */
#include "engine/shared_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_run.h"

namespace zeq {
namespace {

using testing::EngineRun;
using Lines = std::vector<std::string>;

// The table has the system folder's lines before those of the ZEQEXE folder, so the two calls must
// keep this order.
void install_controls(EngineRun& e) {
  install_system_controls(e.run());
  install_zeqexe_controls(e.run());
}

std::string replaced(std::string line, std::string_view from, std::string_view to) {
  // A registration line holds system32 twice, before regsvr32.exe and before the control, and both
  // must change. The search goes on behind the text just put in, so it ends even when `to`
  // contains `from`; `from` itself must not be empty.
  for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size())) {
    line.replace(at, from.size(), to);
  }
  return line;
}

// Windows in C:\WINDOWS, runtime "mf", the CD in D:\ and neither control in the system folder;
// between A7 and B1 the ZEQEXE folder is created.
const Lines example_table = {
    "check C:\\WINDOWS\\system32\\comdlg32.ocx",
    "copy D:\\autorun\\bin\\comdlg32.ocx -> C:\\WINDOWS\\system32\\comdlg32.ocx",
    "run hidden C:\\WINDOWS\\system32\\regsvr32.exe /s C:\\WINDOWS\\system32\\comdlg32.ocx",
    "check C:\\WINDOWS\\system32\\mvzipunz.ocx",
    "copy D:\\autorun\\bin\\mvzipunz.ocx -> C:\\WINDOWS\\system32\\mvzipunz.ocx",
    "run hidden C:\\WINDOWS\\system32\\regsvr32.exe /s C:\\WINDOWS\\system32\\comdlg32.ocx",
    "run hidden C:\\WINDOWS\\system32\\regsvr32.exe /s C:\\WINDOWS\\system32\\mvzipunz.ocx",
    "copy D:\\autorun\\bin\\msvbvm50.dll -> c:\\zeqexemf\\msvbvm50.dll",
    "create folder C:\\ZEQEXEmf",
    "copy D:\\autorun\\bin\\comdlg32.ocx -> C:\\ZEQEXEmf\\comdlg32.ocx",
    "run hidden C:\\WINDOWS\\system32\\regsvr32.exe /s C:\\ZEQEXEmf\\comdlg32.ocx",
    "copy D:\\autorun\\bin\\mvzipunz.ocx -> C:\\ZEQEXEmf\\mvzipunz.ocx",
    "run hidden C:\\WINDOWS\\system32\\regsvr32.exe /s C:\\ZEQEXEmf\\mvzipunz.ocx",
};

TEST(SharedControls, FreshMachineFollowsTheExampleTableInBothSystemFolderForms) {
  for (bool system32 : {true, false}) {
    SCOPED_TRACE(system32 ? "system32" : "system");
    EngineRun e;
    e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
    ASSERT_EQ(e.run().startup.uses_system32, 'S');
    // Start-up found msvcrt.dll in system32 and chose 'S'; overwriting that choice afterwards
    // gives the other form on the same disk.
    if (!system32) e.run().startup.uses_system32 = 'N';
    e.choose("pos", "mf");
    install_controls(e);
    Lines expected = example_table;
    if (!system32) {
      for (std::string& line : expected) line = replaced(line, "system32", "system");
    }
    EXPECT_EQ(e.journal(), expected);
  }
}

TEST(SharedControls, ControlsAlreadyInTheSystemFolderAreOnlyRegistered) {
  struct Case {
    const char* name;
    std::vector<std::string> present;
    Lines step_a;
  };
  const std::string regsvr = "run hidden C:\\WINDOWS\\system32\\regsvr32.exe /s C:\\WINDOWS\\system32\\";
  // A missing comdlg32.ocx is registered right after its copy and again after the check of
  // mvzipunz.ocx, so its registration appears twice; mvzipunz.ocx has only the later one, copied
  // or not. With both present, step A shrinks from the table's seven lines to four.
  const Case cases[] = {
      {"both present",
       {"C:\\WINDOWS\\system32\\comdlg32.ocx", "C:\\WINDOWS\\system32\\mvzipunz.ocx"},
       {"check C:\\WINDOWS\\system32\\comdlg32.ocx", "check C:\\WINDOWS\\system32\\mvzipunz.ocx",
        regsvr + "comdlg32.ocx", regsvr + "mvzipunz.ocx"}},
      {"only mvzipunz.ocx present",
       {"C:\\WINDOWS\\system32\\mvzipunz.ocx"},
       {"check C:\\WINDOWS\\system32\\comdlg32.ocx",
        "copy D:\\autorun\\bin\\comdlg32.ocx -> C:\\WINDOWS\\system32\\comdlg32.ocx", regsvr + "comdlg32.ocx",
        "check C:\\WINDOWS\\system32\\mvzipunz.ocx", regsvr + "comdlg32.ocx", regsvr + "mvzipunz.ocx"}},
      {"only comdlg32.ocx present",
       {"C:\\WINDOWS\\system32\\comdlg32.ocx"},
       {"check C:\\WINDOWS\\system32\\comdlg32.ocx", "check C:\\WINDOWS\\system32\\mvzipunz.ocx",
        "copy D:\\autorun\\bin\\mvzipunz.ocx -> C:\\WINDOWS\\system32\\mvzipunz.ocx", regsvr + "comdlg32.ocx",
        regsvr + "mvzipunz.ocx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun e;
    e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
    for (const std::string& file : c.present) e.os.add_file(file);
    e.choose("apl", "mf");
    install_controls(e);
    // step_a takes the place of the table's entries 0 to 6. Entry 7 is the copy of msvbvm50.dll,
    // so a line added before it in the table means changing the 7 below.
    Lines expected = c.step_a;
    // The library and step B are the same whatever was present.
    expected.insert(expected.end(), example_table.begin() + 7, example_table.end());
    EXPECT_EQ(e.journal(), expected);
  }
}

// The CD found by the drive probe at the root of E: gives its sources there; Windows on drive D
// gets its ZEQEXE folder created and protected there before the copies into it.
TEST(SharedControls, ProbedCdAndWindowsOnDriveD) {
  EngineRun e;
  // This replaces the constructor's C:\WINDOWS and must come before start_from. The new folder
  // needs its own msvcrt.dll, or the system forms would be used.
  e.os.variables["windir"] = "D:\\WINNT";
  e.os.add_file("D:\\WINNT\\system32\\msvcrt.dll");
  e.start_from("C:\\TEMP", "E:\\autorun\\bin\\setup.exe");
  e.choose("pos", "rm");
  install_controls(e);
  const std::string regsvr = "run hidden D:\\WINNT\\system32\\regsvr32.exe /s ";
  // The library's target stays on c: while the ZEQEXE folder takes the drive of Windows, so here
  // they are two different folders.
  EXPECT_EQ(e.journal(), (Lines{
                             "check D:\\WINNT\\system32\\comdlg32.ocx",
                             "copy E:\\autorun\\bin\\comdlg32.ocx -> D:\\WINNT\\system32\\comdlg32.ocx",
                             regsvr + "D:\\WINNT\\system32\\comdlg32.ocx",
                             "check D:\\WINNT\\system32\\mvzipunz.ocx",
                             "copy E:\\autorun\\bin\\mvzipunz.ocx -> D:\\WINNT\\system32\\mvzipunz.ocx",
                             regsvr + "D:\\WINNT\\system32\\comdlg32.ocx",
                             regsvr + "D:\\WINNT\\system32\\mvzipunz.ocx",
                             "copy E:\\autorun\\bin\\msvbvm50.dll -> c:\\zeqexerm\\msvbvm50.dll",
                             "create folder D:\\ZEQEXErm",
                             "protect D:\\ZEQEXErm",  // not the runtime folder: protected of its own
                             "copy E:\\autorun\\bin\\comdlg32.ocx -> D:\\ZEQEXErm\\comdlg32.ocx",
                             regsvr + "D:\\ZEQEXErm\\comdlg32.ocx",
                             "copy E:\\autorun\\bin\\mvzipunz.ocx -> D:\\ZEQEXErm\\mvzipunz.ocx",
                             regsvr + "D:\\ZEQEXErm\\mvzipunz.ocx",
                         }));
}

// W stops at the first blank of the Windows folder; WD is still its first three characters.
TEST(SharedControls, WindowsFolderWithABlankIsCutThere) {
  EngineRun e;
  e.os.variables["windir"] = "C:\\MY WIN";
  e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
  e.choose("pos", "mf");
  install_controls(e);
  // C:\MY\system32\msvcrt.dll does not exist, so the "system" forms are used.
  const Lines& j = e.journal();
  // Neither control is present, so the indexes match the table: 2 is the first registration, 8
  // creates the ZEQEXE folder and 10 registers the first control in it.
  ASSERT_EQ(j.size(), 13u);
  EXPECT_EQ(j[0], "check C:\\MY\\system\\comdlg32.ocx");
  EXPECT_EQ(j[2], "run hidden C:\\MY\\system\\regsvr32.exe /s C:\\MY\\system\\comdlg32.ocx");
  EXPECT_EQ(j[8], "create folder C:\\ZEQEXEmf");
  EXPECT_EQ(j[10], "run hidden C:\\MY\\system\\regsvr32.exe /s C:\\ZEQEXEmf\\comdlg32.ocx");
}

TEST(SharedControls, LongWindowsFolderCutsCommandLinesAt105AndCopyTargetsAt80) {
  EngineRun e;
  const std::string windows = "C:\\" + std::string(67, 'W');  // 70 characters
  e.os.variables["windir"] = windows;
  e.os.add_file(windows + "\\system32\\msvcrt.dll");
  e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
  e.choose("pos", "mf");
  install_controls(e);

  const std::string check_path = windows + "\\system32\\comdlg32.ocx";  // 92 characters: fits
  // Up to the blank after /s the line takes 70 + 26 = 96 characters, which leaves 9 for the
  // control's path. With the Windows folder added it has 166, already past the cut, so no control
  // needs naming here.
  const std::string command = windows + "\\system32\\regsvr32.exe /s " + windows;
  ASSERT_GT(command.size(), 105u);
  const Lines& j = e.journal();
  ASSERT_EQ(j.size(), 13u);
  EXPECT_EQ(j[0], "check " + check_path);
  EXPECT_EQ(j[1], "copy D:\\autorun\\bin\\comdlg32.ocx -> " + check_path.substr(0, 80));
  EXPECT_EQ(j[2], "run hidden " + command.substr(0, 105));
  // Step A registers three times and step B twice, so index 3 is the first of step B. Its 9
  // characters behind the 96 are C:\ZEQEXE; the runtime's letters and the file name fall away.
  ASSERT_EQ(e.os.command_lines.size(), 5u);
  for (const std::string& line : e.os.command_lines) EXPECT_EQ(line.size(), 105u);
  EXPECT_EQ(e.os.command_lines[0], command.substr(0, 105));
  // Step B's registrations name the ZEQEXE copy behind the same cut-off.
  EXPECT_EQ(e.os.command_lines[3], (windows + "\\system32\\regsvr32.exe /s C:\\ZEQEXEmf\\comdlg32.ocx").substr(0, 105));
}

}  // namespace
}  // namespace zeq
