/*
 * Drives the whole install procedure through EngineRun, with the folder dialog's answers, the
 * toolkit's replies and a possible extraction failure set before install() is called. The journal
 * then shows the road taken: runtime files, folder dialog, folder check, folders above the
 * destination, registry entry, component archives and the completion stage. install() gives
 * nullopt when the procedure returns to its caller and 1000 plus a toolkit operation number when
 * the run ended. With the mf runtime 22 lines come before the folder dialog, and many tests index
 * from there.
 */
#include "engine/install_procedure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/engine_run.h"
#include "support/host_record_files.h"
#include "support/texts.h"

namespace zeq {
namespace {

using testing::EngineRun;
using testing::padded;
using testing::ScriptedToolkit;
using testing::without_registry;
using Lines = std::vector<std::string>;

// Accented letters are written as single bytes, E7, E3 and F3, so these titles match the journal
// whatever encoding the source file is saved in.
const std::string cancel_box = "toolkit message box Cancelamento da Instala\xE7\xE3o";
const std::string repeat_box = "toolkit message box N\xE3o indicou direct\xF3rio de Instala\xE7\xE3o";
const std::string closing_box = "toolkit message box Fim da Instala\xE7\xE3o";

// Gives the whole request block, filling included, so that two dialogs can be compared byte for
// byte.
std::string block_text(const FolderDialogRequest& request) {
  return std::string(request.bytes().begin(), request.bytes().end());
}

// A new installation chosen in the wizard, started from the CD's autorun\bin folder on drive D,
// with the main window and the language window still open behind the installation.
void new_point_of_sale_from_drive_d(EngineRun& e) {
  e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
  e.choose("pos", "mf", "portugal", "0", "640", "in@");
  e.open_windows({Panel::installed_versions, Panel::language_runtime});
}

// Registry files on the host, in runtime folders that exist as the installer creates them.
std::unique_ptr<testing::HostRecordFiles> with_runtime_folders() {
  auto files = std::make_unique<testing::HostRecordFiles>();
  for (const char* name : {"c:/zeqexemf/zeqinst.dir", "c:/zeqexerm/zeqinst.dir"}) {
    // Makes the folder only, not the record file named in the loop, so an entry found there later
    // was written by the run.
    std::filesystem::create_directories(files->path_of(name).parent_path());
  }
  return files;
}

// Gives the position of the first equal line, or the size of the list when there is none. Callers
// therefore read "less than size" as present and "equal to size" as absent.
std::size_t index_of(const Lines& lines, std::string_view line) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  return lines.size();
}

// The typical road: pos, Portugal, mf, the folder dialog confirmed at c:\usr\zeq, and the
// closing message telling the user to run "Rodez" there.
TEST(InstallProcedure, TypicalRoadFromDriveDToTheClosingMessage) {
  auto files = with_runtime_folders();
  // The reference is taken before the pointer moves into EngineRun. Moving a unique_ptr leaves the
  // object where it is, so the reference holds for as long as e owns the files.
  testing::HostRecordFiles& registry = *files;
  EngineRun e(std::move(files));
  new_point_of_sale_from_drive_d(e);
  e.h.folder_dialog.answers = {"c:\\usr\\zeq"};
  e.h.toolkit.script({ScriptedToolkit::reply('\0')});

  EXPECT_EQ(e.install(), 1000 + toolkit_op::message_box);

  const std::string regsvr = "run hidden C:\\WINDOWS\\system32\\regsvr32.exe /s ";
  const std::string edition = "unzip D:\\portugal\\mf\\640\\";
  // Digit "0" and version "640" shape the archive names: the first three carry the version alone,
  // as in pos640_1, and the others a 0, the version and the digit, as in emp06400. The type in@
  // becomes i1@, i2@ or i3@ for the numbered parts. The lower-case drive chosen in the dialog
  // leads to the closing message, so the run ends with 1048.
  const Lines expected = {
      // Every place the runtime goes, from the root down, before the first write.
      "examine c:\\",
      "examine c:\\zeqexemf",
      "examine c:\\zeqexerm",
      "examine C:\\WINDOWS",
      "examine C:\\WINDOWS\\system32",
      "create folder c:\\zeqexemf",
      "protect c:\\zeqexemf",
      "check C:\\WINDOWS\\system32\\comdlg32.ocx",
      "copy D:\\autorun\\bin\\comdlg32.ocx -> C:\\WINDOWS\\system32\\comdlg32.ocx",
      regsvr + "C:\\WINDOWS\\system32\\comdlg32.ocx",
      "check C:\\WINDOWS\\system32\\mvzipunz.ocx",
      "copy D:\\autorun\\bin\\mvzipunz.ocx -> C:\\WINDOWS\\system32\\mvzipunz.ocx",
      regsvr + "C:\\WINDOWS\\system32\\comdlg32.ocx",
      regsvr + "C:\\WINDOWS\\system32\\mvzipunz.ocx",
      "copy D:\\autorun\\bin\\msvbvm50.dll -> c:\\zeqexemf\\msvbvm50.dll",
      "create folder C:\\ZEQEXEmf",
      "copy D:\\autorun\\bin\\comdlg32.ocx -> C:\\ZEQEXEmf\\comdlg32.ocx",
      regsvr + "C:\\ZEQEXEmf\\comdlg32.ocx",
      "copy D:\\autorun\\bin\\mvzipunz.ocx -> C:\\ZEQEXEmf\\mvzipunz.ocx",
      regsvr + "C:\\ZEQEXEmf\\mvzipunz.ocx",
      "unzip D:\\runtimes\\zeqexemf.ex@ -> c:\\",
      "unzip D:\\runtimes\\zeqexemf.co@ -> c:\\",
      "folder dialog from c:\\usr\\zeq",
      // The destination and what lies above it; c:\usr made here, its access list its own.
      "examine c:\\",
      "examine c:\\usr",
      "create folder c:\\usr",
      "examine c:\\usr",
      "protect above destination c:\\usr",
      edition + "pos640_1.in@ -> c:\\usr\\zeq",
      edition + "zeq640_2.in@ -> c:\\usr\\zeq",
      edition + "zeq640_3.in@ -> c:\\usr\\zeq",
      edition + "emp06400.in@ -> c:\\usr\\zeq",
      edition + "pos06400.i1@ -> c:\\usr\\zeq",
      edition + "fac06400.i1@ -> c:\\usr\\zeq",
      edition + "fac06400.i2@ -> c:\\usr\\zeq",
      edition + "fac06400.i3@ -> c:\\usr\\zeq",
      "copy c:\\zeqexemf\\SP2IMA32.DLL -> c:\\zeqexemf\\HJXIMA32.DLL",
      "copy c:\\zeqexemf\\SP2TVW32.DLL -> c:\\zeqexemf\\HJXTVW32.DLL",
      "copy c:\\zeqexemf\\SP2OCX32.DLL -> c:\\zeqexemf\\HJXOCX32.DLL",
      "copy C:\\WINDOWS\\system32\\msvcrt.dll -> c:\\zeqexemf\\msvcrt.dll",
      "copy D:\\utils\\unzip.exe -> c:\\zeqexemf\\unzip.exe",
      "copy D:\\portugal\\mf\\640\\ZEQROT.TXT -> c:\\usr\\zeq\\ZEQROT.TXT",
      "copy D:\\portugal\\mf\\640\\pos06400.doc -> c:\\usr\\zeq\\pos06400.doc",
      "copy D:\\portugal\\mf\\640\\emp06400.doc -> c:\\usr\\zeq\\emp06400.doc",
      "toolkit select window PSETLNG",
      "toolkit close window",
      "toolkit select window PSETUP",
      "toolkit close window",
      "toolkit toolkit end",
      closing_box,
      "end run 1048",
  };
  // Registry lines are left out here because their number is not part of the expectation; the
  // checks below settle where they stand.
  EXPECT_EQ(without_registry(e.journal()), expected);

  // The entry is recorded after the folder is chosen and checked and the folder above it made,
  // before any archive goes into it.
  const Lines& j = e.journal();
  const std::size_t made = index_of(j, "protect above destination c:\\usr");
  const std::size_t first_archive = index_of(j, edition + "pos640_1.in@ -> c:\\usr\\zeq");
  // The filtered journal equals the expected list, so the difference in size is the number of
  // registry lines. If the first archive comes exactly that many lines after the protect line,
  // they all stand between the two, which the loop then confirms line by line.
  ASSERT_EQ(first_archive, made + 1 + (j.size() - expected.size()));
  for (std::size_t i = made + 1; i < first_archive; ++i) EXPECT_EQ(j[i].rfind("registry ", 0), 0u) << j[i];
  auto entries = registry.contents("c:/zeqexemf/zeqinst.dir");
  ASSERT_TRUE(entries.has_value());
  EXPECT_NE(entries->find("c:\\usr\\zeq"), std::string::npos);

  ASSERT_EQ(e.h.folder_dialog.requests.size(), 1u);
  // The block is 3 + 80 + 2 + 80 + 80 = 245 characters, its title, program file and folder each
  // filled with blanks to 80.
  EXPECT_EQ(block_text(e.h.folder_dialog.requests[0]),
            "I-O" + padded("Indique Direct\xF3rio Instala\xE7\xE3o", 80) + "NS" + padded("ZEQPOS.INT", 80) +
                padded("c:\\usr\\zeq", 80));
  const std::string text = "Deve executar \"Rodez\" na Pasta \"c:\\usr\\zeq\" para configurar Instala\xE7\xE3o.";
  const auto& message = e.h.toolkit.message_blocks.back();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(message.data()) + MessageBlock::text_offset, 180),
            padded(text, 180, '\0'));
  // The chosen folder also stays in the run, where a later dialog would start from it;
  // DialogStartsInTheFolderOfTheInstallationInHand relies on the same field.
  EXPECT_EQ(e.run().destination_folder.trimmed(), "c:\\usr\\zeq");
}

// With component "run" the road has no folder dialog, no destination and no registry entry. The
// journal is compared unfiltered, so a registry line would make the test fail. The runtime folder
// about to be used is examined before the other one, which is why rm and mf swap places against
// the typical road.
TEST(InstallProcedure, RuntimeOnlyReturnsAfterTheRuntimeAndItsSupportFiles) {
  EngineRun e;
  e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
  e.choose("run", "rm");
  e.open_windows({Panel::installed_versions, Panel::runtime_only});

  EXPECT_EQ(e.install(), std::nullopt);

  const std::string regsvr = "run hidden C:\\WINDOWS\\system32\\regsvr32.exe /s ";
  EXPECT_EQ(e.journal(), (Lines{
                             "examine c:\\",
                             "examine c:\\zeqexerm",
                             "examine c:\\zeqexemf",
                             "examine C:\\WINDOWS",
                             "examine C:\\WINDOWS\\system32",
                             "create folder c:\\zeqexerm",
                             "protect c:\\zeqexerm",
                             "check C:\\WINDOWS\\system32\\comdlg32.ocx",
                             "copy D:\\autorun\\bin\\comdlg32.ocx -> C:\\WINDOWS\\system32\\comdlg32.ocx",
                             regsvr + "C:\\WINDOWS\\system32\\comdlg32.ocx",
                             "check C:\\WINDOWS\\system32\\mvzipunz.ocx",
                             "copy D:\\autorun\\bin\\mvzipunz.ocx -> C:\\WINDOWS\\system32\\mvzipunz.ocx",
                             regsvr + "C:\\WINDOWS\\system32\\comdlg32.ocx",
                             regsvr + "C:\\WINDOWS\\system32\\mvzipunz.ocx",
                             "copy D:\\autorun\\bin\\msvbvm50.dll -> c:\\zeqexerm\\msvbvm50.dll",
                             "create folder C:\\ZEQEXErm",
                             "copy D:\\autorun\\bin\\comdlg32.ocx -> C:\\ZEQEXErm\\comdlg32.ocx",
                             regsvr + "C:\\ZEQEXErm\\comdlg32.ocx",
                             "copy D:\\autorun\\bin\\mvzipunz.ocx -> C:\\ZEQEXErm\\mvzipunz.ocx",
                             regsvr + "C:\\ZEQEXErm\\mvzipunz.ocx",
                             "unzip D:\\runtimes\\zeqexerm.co@ -> c:\\",
                             "copy c:\\zeqexerm\\SP2IMA32.DLL -> c:\\zeqexerm\\HJXIMA32.DLL",
                             "copy c:\\zeqexerm\\SP2TVW32.DLL -> c:\\zeqexerm\\HJXTVW32.DLL",
                             "copy c:\\zeqexerm\\SP2OCX32.DLL -> c:\\zeqexerm\\HJXOCX32.DLL",
                             "copy C:\\WINDOWS\\system32\\msvcrt.dll -> c:\\zeqexerm\\msvcrt.dll",
                             "copy D:\\utils\\unzip.exe -> c:\\zeqexerm\\unzip.exe",
                         }));
  EXPECT_TRUE(e.h.folder_dialog.requests.empty());
  // The window is still marked open, since the wizard goes on after the return.
  EXPECT_EQ(e.run().ui.window_flag(Panel::runtime_only), '1');
}

// Started away from the CD, which the drive probe found at the root of E:, the edition and the
// runtime are looked for there, and the dialog starts in the folder the installer was started in.
TEST(InstallProcedure, CdFoundByTheProbeAsDriveE) {
  EngineRun e;
  e.start_from("C:\\TEMP", "E:\\autorun\\bin\\setup.exe");
  e.choose("pos", "rm", "portugal", "0", "640", "co@");
  e.h.folder_dialog.answers = {"D:\\ZEQ"};

  // The upper-case drive letter in D:\ZEQ leads to the configuration batch, so no reply is
  // scripted and the run ends with toolkit end's code.
  EXPECT_EQ(e.install(), 1000 + toolkit_op::toolkit_end);

  // The CD root comes from the installer's own path on E:, not from the start folder on C:, and
  // the field is filled up with NULs.
  EXPECT_EQ(e.run().version_source_folder.view(), padded("E:\\portugal\\rm\\640", 80, '\0'));
  const Lines j = without_registry(e.journal());
  ASSERT_GE(j.size(), 25u);
  // The rm runtime has one archive where mf has two, so the dialog comes at position 21 instead of
  // 22.
  EXPECT_EQ(j[20], "unzip E:\\runtimes\\zeqexerm.co@ -> c:\\");
  EXPECT_EQ(j[21], "folder dialog from C:\\TEMP");
  // The folder lies directly below the root, so there is nothing above it to create and the first
  // archive follows the two examine lines at once.
  EXPECT_EQ(Lines(j.begin() + 22, j.begin() + 25), (Lines{"examine D:\\", "examine D:\\ZEQ",
                                                         "unzip E:\\portugal\\rm\\640\\pos640_1.co@ -> D:\\ZEQ"}));
  // The start folder as start-up left it: the name followed by NULs.
  EXPECT_EQ(e.h.folder_dialog.requests[0].folder(), padded("C:\\TEMP", 80, '\0'));
  EXPECT_EQ(e.h.folder_dialog.requests[0].program_file(), padded("ZEQPOS.COB", 80));
  EXPECT_EQ(index_of(j, "copy E:\\utils\\unzip.exe -> c:\\zeqexerm\\unzip.exe") < j.size(), true);
  EXPECT_EQ(index_of(j, "copy E:\\portugal\\rm\\640\\ZEQROT.TXT -> D:\\ZEQ\\ZEQROT.TXT") < j.size(), true);
}

TEST(InstallProcedure, DialogStartsInTheFolderOfTheInstallationInHand) {
  EngineRun e;
  new_point_of_sale_from_drive_d(e);
  e.run().destination_folder.assign("d:\\lojas\\zeq");
  e.h.folder_dialog.answers = {std::nullopt};
  // Answering 'y' to the cancel question ends the test right after the dialog, whose request is
  // all that matters here.
  e.h.toolkit.script({ScriptedToolkit::reply('y')});
  EXPECT_EQ(e.install(), std::nullopt);
  EXPECT_EQ(e.h.folder_dialog.requests[0].folder(), padded("d:\\lojas\\zeq", 80));
}

// The component gives the name, ZEQPOS for pos and ZEQ for apl, and the runtime gives the
// extension: COB for rm, INT for mf and EXE for the other value tried. Each case cancels at the
// dialog, because the program file is already in its request.
TEST(InstallProcedure, ProgramFileByComponentAndRuntime) {
  struct Case {
    const char* component;
    const char* runtime;
    const char* program_file;
  };
  const Case cases[] = {
      {"pos", "rm", "ZEQPOS.COB"}, {"pos", "mf", "ZEQPOS.INT"}, {"pos", "xx", "ZEQPOS.EXE"},
      {"apl", "rm", "ZEQ.COB"},    {"apl", "mf", "ZEQ.INT"},    {"apl", "xx", "ZEQ.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.component) + " " + c.runtime);
    EngineRun e;
    e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
    e.choose(c.component, c.runtime, "angola", "1", "640", "in@");
    e.h.folder_dialog.answers = {std::nullopt};
    e.h.toolkit.script({ScriptedToolkit::reply('y')});
    EXPECT_EQ(e.install(), std::nullopt);
    EXPECT_EQ(e.h.folder_dialog.requests.at(0).program_file(), padded(c.program_file, 80));
  }
}

// Cancelled, then "n" to "cancel the installation?": the dialog again, filled as the first time;
// the upper-case folder given then is installed and its configuration batch run.
TEST(InstallProcedure, CancelAnsweredNoShowsTheDialogAgainThenInstalls) {
  EngineRun e;
  new_point_of_sale_from_drive_d(e);
  e.h.folder_dialog.answers = {std::nullopt, std::nullopt, "C:\\ZEQ"};
  // The second cancel is answered with NUL, not 'n', and still brings the dialog back. The third
  // dialog gives a folder on an upper-case drive, so no reply is left over for a closing message
  // and none is needed.
  e.h.toolkit.script({ScriptedToolkit::reply('n'), ScriptedToolkit::reply('\0')});

  EXPECT_EQ(e.install(), 1000 + toolkit_op::toolkit_end);

  const Lines j = without_registry(e.journal());
  const Lines after_runtime(j.begin() + 22, j.begin() + 27);
  EXPECT_EQ(after_runtime, (Lines{"folder dialog from c:\\usr\\zeq", cancel_box, "folder dialog from c:\\usr\\zeq",
                                  cancel_box, "folder dialog from c:\\usr\\zeq"}));
  ASSERT_EQ(e.h.folder_dialog.requests.size(), 3u);
  // A cancelled dialog must leave no trace in the next request, or the user would meet a changed
  // title, file or folder.
  EXPECT_EQ(block_text(e.h.folder_dialog.requests[1]), block_text(e.h.folder_dialog.requests[0]));
  EXPECT_EQ(block_text(e.h.folder_dialog.requests[2]), block_text(e.h.folder_dialog.requests[0]));

  const auto& cancel = e.h.toolkit.message_blocks[0];
  // Both questions use 'q' and the default 'y'; the button byte tells them apart, 'n' here and 'y'
  // in the question about repeating the folder.
  EXPECT_EQ(cancel[MessageBlock::icon_offset], 'q');
  EXPECT_EQ(cancel[MessageBlock::button_offset], 'n');
  EXPECT_EQ(cancel[MessageBlock::default_offset], 'y');

  const Lines tail(j.end() - 9, j.end());
  EXPECT_EQ(tail, (Lines{"toolkit select window PSETLNG", "toolkit close window", "toolkit select window PSETUP",
                         "toolkit close window", "toolkit toolkit end", "set drive C", "change folder C:\\ZEQ",
                         "run visible set cobdir=zeqxxx & %comspec% /C call rodez.bat", "end run 1016"}));
  // C:\ZEQ has 6 characters, so 74 NULs fill the folder to 80 before 25 blanks bring it to 105.
  EXPECT_EQ(e.os.change_folder_buffers.at(0), padded(padded("C:\\ZEQ", 80, '\0'), 105));
  // The batch is the last command of the run, after the regsvr32 calls made for the runtime.
  EXPECT_EQ(e.os.command_lines.back(), padded("set cobdir=zeqxxx & %comspec% /C call rodez.bat", 105));
  // Extractions 0 and 1 are the two mf runtime archives, so 2 is the first component archive.
  EXPECT_EQ(e.h.unzip.extractions().at(2), "D:\\portugal\\mf\\640\\pos640_1.in@ -> C:\\ZEQ");
}

TEST(InstallProcedure, CancelAnsweredYesLeavesWithNothingRecorded) {
  EngineRun e;
  new_point_of_sale_from_drive_d(e);
  e.h.folder_dialog.answers = {std::nullopt};
  e.h.toolkit.script({ScriptedToolkit::reply('y')});
  EXPECT_EQ(e.install(), std::nullopt);
  const Lines& j = e.journal();
  // The journal is not filtered here: 22 runtime lines, the dialog and the cancel question make
  // 24, which leaves no room for a registry line.
  ASSERT_EQ(j.size(), 24u);
  EXPECT_EQ(j[21], "unzip D:\\runtimes\\zeqexemf.co@ -> c:\\");
  EXPECT_EQ(j[22], "folder dialog from c:\\usr\\zeq");
  EXPECT_EQ(j[23], cancel_box);
  EXPECT_TRUE(e.run().destination_folder.is_blank());
}

// The chosen folder must name something below its drive or server; otherwise the user is asked
// whether to give the folder again ("y"), take it as it is ("n"), or leave (anything else).
TEST(InstallProcedure, FolderCheckAndTheRepeatQuestion) {
  struct Case {
    const char* folder;
    bool asked;
  };
  const Case cases[] = {
      {"C:\\APPS", false}, {"C:\\APPS\\ZEQ", false}, {"\\\\srv\\share", false}, {"\\\\srv", false},
      {"\\APPS", false},  // one leading backslash: the separator is "\", the second piece APPS
      {"C:\\", true},      {"C:", true},             {"\\\\", true},          {"APPS", true},
      {"C:\\\\APPS", true},  // the piece after the first "\" ends at the second one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EngineRun e;
    new_point_of_sale_from_drive_d(e);
    e.h.folder_dialog.answers = {c.folder};
    // Where the question is asked, 'x' is neither 'y' nor 'n' and means leave. For an accepted
    // folder outside a drive the same reply goes to the closing message, whose answer does not
    // change the outcome.
    e.h.toolkit.script({ScriptedToolkit::reply('x'), ScriptedToolkit::reply('\0')});
    std::optional<std::int32_t> code = e.install();
    const Lines& j = e.journal();
    if (c.asked) {
      EXPECT_EQ(code, std::nullopt);
      EXPECT_EQ(j.back(), repeat_box);
      // Two extractions are the runtime alone, so leaving at the question comes before any
      // component archive.
      EXPECT_EQ(e.h.unzip.extractions().size(), 2u);
      const auto& box = e.h.toolkit.message_blocks.back();
      EXPECT_EQ(box[MessageBlock::icon_offset], 'q');
      EXPECT_EQ(box[MessageBlock::button_offset], 'y');
      EXPECT_EQ(box[MessageBlock::default_offset], 'y');
    } else {
      // The code itself differs between accepted folders: C:\APPS ends with the batch and 1016,
      // \\srv\share with the closing message and 1048. The test therefore asks only that the run
      // ended.
      EXPECT_NE(code, std::nullopt);
      EXPECT_EQ(index_of(j, repeat_box), j.size());
      // Two runtime archives and eight component archives.
      EXPECT_EQ(e.h.unzip.extractions().size(), 10u);
    }
  }
}

TEST(InstallProcedure, RepeatAnsweredYesAsksAgainFromTheSameInitialFolder) {
  EngineRun e;
  new_point_of_sale_from_drive_d(e);
  e.h.folder_dialog.answers = {"C:\\", "c:\\zeq"};
  e.h.toolkit.script({ScriptedToolkit::reply('y'), ScriptedToolkit::reply('\0')});
  EXPECT_EQ(e.install(), 1000 + toolkit_op::message_box);
  const Lines j = without_registry(e.journal());
  EXPECT_EQ(Lines(j.begin() + 22, j.begin() + 28),
            (Lines{"folder dialog from c:\\usr\\zeq", repeat_box, "folder dialog from c:\\usr\\zeq", "examine c:\\",
                   "examine c:\\zeq", "unzip D:\\portugal\\mf\\640\\pos640_1.in@ -> c:\\zeq"}));
}

// "n" to the repeat question takes the root of drive C as the install folder.
TEST(InstallProcedure, RootOfDriveCAcceptedWithNo) {
  EngineRun e;
  new_point_of_sale_from_drive_d(e);
  e.h.folder_dialog.answers = {"C:\\"};
  // One reply is enough, since the upper-case drive leads to the batch and no closing message
  // follows.
  e.h.toolkit.script({ScriptedToolkit::reply('n')});

  EXPECT_EQ(e.install(), 1000 + toolkit_op::toolkit_end);

  const Lines j = without_registry(e.journal());
  EXPECT_EQ(j[23], repeat_box);
  // A root has nothing above it, so it is examined alone and the first archive follows directly.
  EXPECT_EQ(j[24], "examine C:\\");
  EXPECT_EQ(j[25], "unzip D:\\portugal\\mf\\640\\pos640_1.in@ -> C:\\");
  EXPECT_EQ(index_of(j, "copy D:\\portugal\\mf\\640\\ZEQROT.TXT -> C:\\\\ZEQROT.TXT") < j.size(), true);
  EXPECT_EQ(Lines(j.end() - 4, j.end()),
            (Lines{"set drive C", "change folder C:\\", "run visible set cobdir=zeqxxx & %comspec% /C call rodez.bat",
                   "end run 1016"}));
  EXPECT_EQ(e.run().destination_folder.trimmed(), "C:\\");
}

// A component archive that fails: the registry already lists the folder, every window is closed
// and the run ends with toolkit end's result; nothing further is extracted or copied.
TEST(InstallProcedure, ExtractionFailureEndsTheRunWithEveryWindowClosed) {
  auto files = with_runtime_folders();
  testing::HostRecordFiles& registry = *files;
  EngineRun e(std::move(files));
  new_point_of_sale_from_drive_d(e);
  e.h.folder_dialog.answers = {"c:\\usr\\zeq"};
  // fail_at counts from 0 and includes the runtime: 0 and 1 are the runtime archives, 2 and 3 the
  // first two components, 4 the third.
  e.h.unzip.fail_at = 4;  // the third component archive

  EXPECT_EQ(e.install(), 1000 + toolkit_op::toolkit_end);

  const Lines j = without_registry(e.journal());
  // Starts at the folder dialog, position 22. After the line marked ERR come only the closing of
  // the windows and the end of the run: no further archive, no support copy and no closing
  // message.
  EXPECT_EQ(Lines(j.begin() + 22, j.end()),
            (Lines{
                "folder dialog from c:\\usr\\zeq",
                "examine c:\\",
                "examine c:\\usr",
                "create folder c:\\usr",
                "examine c:\\usr",
                "protect above destination c:\\usr",
                "unzip D:\\portugal\\mf\\640\\pos640_1.in@ -> c:\\usr\\zeq",
                "unzip D:\\portugal\\mf\\640\\zeq640_2.in@ -> c:\\usr\\zeq",
                "unzip D:\\portugal\\mf\\640\\zeq640_3.in@ -> c:\\usr\\zeq ERR",
                "toolkit select window PSETLNG",
                "toolkit close window",
                "toolkit select window PSETUP",
                "toolkit close window",
                "toolkit toolkit end",
                "end run 1016",
            }));
  // Closing has to clear the flags as well as the windows, so all five must read '0'.
  EXPECT_EQ(e.run().ui.window_flags, (std::array<char, 5>{'0', '0', '0', '0', '0'}));
  auto entries = registry.contents("c:/zeqexemf/zeqinst.dir");
  ASSERT_TRUE(entries.has_value());
  // The entry is written before the first archive, and the failure does not take it back.
  EXPECT_NE(entries->find("c:\\usr\\zeq"), std::string::npos);
}

// The extraction is told every archive of the installation before the first, in the order they
// come; its progress makes way before the folder dialog and goes before any window that follows
// the installation: the closing message, the cancel question answered, a failure.
TEST(InstallProcedure, TheExtractionKnowsTheWholeInstallationAndMakesWayForTheOtherWindows) {
  const std::string runtime = "D:\\runtimes\\zeqexemf.";
  const std::string edition = "D:\\portugal\\mf\\640\\";
  // The plan is a single journal line that names all ten archives in extraction order, runtime
  // first, although the destination is still unknown when it is given.
  const std::string plan = "plan " + runtime + "ex@ | " + runtime + "co@ | " + edition + "pos640_1.in@ | " + edition +
                           "zeq640_2.in@ | " + edition + "zeq640_3.in@ | " + edition + "emp06400.in@ | " + edition +
                           "pos06400.i1@ | " + edition + "fac06400.i1@ | " + edition + "fac06400.i2@ | " + edition +
                           "fac06400.i3@";
  const std::string unzip_runtime = "unzip " + runtime + "ex@ -> c:\\";
  const std::string dialog = "folder dialog from c:\\usr\\zeq";
  struct Road {
    const char* name;
    std::vector<std::optional<std::string>> folders;
    std::vector<char> replies;
    std::optional<std::size_t> failing_extraction;
    Lines expected;  // from the plan to the end, the extractions after the first left out
  };
  // The roads differ in where "plan end" falls. On completion and on failure it comes before
  // toolkit end, and so before the closing message; on a cancel it comes after the question,
  // because an answer of 'n' would let the installation go on.
  const std::vector<Road> roads = {
      {"completed", {"c:\\usr\\zeq"}, {'\0'}, std::nullopt,
       {plan, unzip_runtime, "plan make way", dialog, "plan end", "toolkit toolkit end", closing_box}},
      {"cancelled", {std::nullopt}, {'y'}, std::nullopt,
       {plan, unzip_runtime, "plan make way", dialog, cancel_box, "plan end"}},
      {"failed", {"c:\\usr\\zeq"}, {}, 4,
       {plan, unzip_runtime, "plan make way", dialog, "plan end", "toolkit toolkit end"}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    EngineRun e;
    new_point_of_sale_from_drive_d(e);
    e.h.folder_dialog.answers.assign(road.folders.begin(), road.folders.end());
    // Each call adds one reply to the queue, and the failed road queues none because it shows no
    // message.
    for (char reply : road.replies) e.h.toolkit.script({ScriptedToolkit::reply(reply)});
    e.h.unzip.fail_at = road.failing_extraction;
    e.install();
    Lines seen;
    bool first_unzip = true;
    // Lines are chosen by prefix. "plan" has no blank behind it, so one entry covers the plan
    // itself, "plan make way" and "plan end".
    for (const std::string& line : testing::lines_of(e.h.journal, {"plan", "unzip ", "folder dialog", "toolkit toolkit end",
                                                                  "toolkit message box"})) {
      // exchange returns the old flag and clears it, so the first unzip line is kept and later
      // ones are skipped. The prefix test comes first, so other lines never touch the flag.
      if (line.rfind("unzip ", 0) == 0 && !std::exchange(first_unzip, false)) continue;
      seen.push_back(line);
    }
    EXPECT_EQ(seen, road.expected);
  }

  // A runtime-only installation plans the runtime's archive alone and ends its plan on its
  // return to the wizard.
  EngineRun e;
  e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
  e.choose("run", "rm");
  EXPECT_EQ(e.install(), std::nullopt);
  // There is no "plan make way" here, because no folder dialog interrupts the extraction.
  EXPECT_EQ(testing::lines_of(e.h.journal, {"plan", "unzip "}),
            (Lines{"plan D:\\runtimes\\zeqexerm.co@", "unzip D:\\runtimes\\zeqexerm.co@ -> c:\\", "plan end"}));
}

// A CD root holding "1@" and "2@" (the CD copied to such a folder) keeps them in every path.
TEST(InstallProcedure, CdRootThatLooksLikeAnArchiveType) {
  EngineRun e;
  e.start_from("D:\\CD1@2@\\AUTORUN\\BIN", "D:\\CD1@2@\\autorun\\bin\\setup.exe");
  // The numbered types i1@ to i3@ are formed from in@. If that were done by searching the whole
  // path, the 1@ and 2@ in the root folder could be changed too. Digit "2" also shows in the
  // names, as in emp06402, while the first three have no digit.
  e.choose("pos", "mf", "guine", "2", "640", "in@");
  e.h.folder_dialog.answers = {"c:\\zeq"};
  e.h.toolkit.script({ScriptedToolkit::reply('\0')});
  e.install();
  const std::string edition = "D:\\CD1@2@\\guine\\mf\\640";
  Lines expected = {"D:\\CD1@2@\\runtimes\\zeqexemf.ex@ -> c:\\", "D:\\CD1@2@\\runtimes\\zeqexemf.co@ -> c:\\"};
  for (const char* name : {"\\pos640_1.in@", "\\zeq640_2.in@", "\\zeq640_3.in@", "\\emp06402.in@",
                           "\\pos06402.i1@", "\\fac06402.i1@", "\\fac06402.i2@", "\\fac06402.i3@"}) {
    expected.push_back(edition + name + " -> c:\\zeq");
  }
  // The list is compared whole, so the root must come through unchanged in the two runtime paths
  // and in the eight component paths.
  EXPECT_EQ(e.h.unzip.extractions(), expected);
}

// A CD root so long that the edition's folder passes 80 characters: the cut folder is used.
TEST(InstallProcedure, VersionSourceFolderIsCutAt80) {
  EngineRun e;
  const std::string root = "D:\\" + std::string(64, 'X') + "\\";  // 68 characters
  e.start_from(root + "AUTORUN\\BIN", root + "autorun\\bin\\setup.exe");
  e.choose("apl", "mf", "portugal", "0", "640", "in@");
  e.h.folder_dialog.answers = {"c:\\zeq"};
  e.h.toolkit.script({ScriptedToolkit::reply('\0')});
  e.install();
  // The root has 68 characters and portugal\mf\640 adds 15, which makes 83. The cut takes off the
  // last three, so the folder ends in "mf\" and the version is lost.
  const std::string cut = (root + "portugal\\mf\\640").substr(0, 80);
  EXPECT_EQ(e.run().version_source_folder.view(), cut);
  // The cut folder already fills the 80 characters of the archive path, so no archive name fits
  // behind it and the source is the folder alone.
  EXPECT_EQ(e.h.unzip.extractions().at(2), cut + " -> c:\\zeq");
}

}  // namespace
}  // namespace zeq
