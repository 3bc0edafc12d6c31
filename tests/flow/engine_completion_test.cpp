/*
 * Runs complete_installation, the last stage of an installation, against a recorded machine and
 * compares the journal of what it did. hand_over puts the run into the state the stage starts
 * from, toolkit replies are scripted before the call, and until_end gives the end code, or nullopt
 * when the stage simply returns. With a component chosen, the journal has a fixed layout: five
 * support copies, three document copies, five closing lines, then the closing message or the
 * configuration batch, and the end of the run. Several tests pick lines by their position in that
 * layout.
 */
#include "engine/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_assembly.h"
#include "support/engine_run.h"

namespace zeq {
namespace {

using testing::EngineRun;
using Lines = std::vector<std::string>;

// These fill journal positions 0 to 4 of an mf run, so the first document copy is at 5. The first
// three duplicate a DLL inside the runtime folder under a second name; the others come from
// Windows and from the CD.
const Lines support_copies_mf = {
    "copy c:\\zeqexemf\\SP2IMA32.DLL -> c:\\zeqexemf\\HJXIMA32.DLL",
    "copy c:\\zeqexemf\\SP2TVW32.DLL -> c:\\zeqexemf\\HJXTVW32.DLL",
    "copy c:\\zeqexemf\\SP2OCX32.DLL -> c:\\zeqexemf\\HJXOCX32.DLL",
    "copy C:\\WINDOWS\\system32\\msvcrt.dll -> c:\\zeqexemf\\msvcrt.dll",
    "copy D:\\utils\\unzip.exe -> c:\\zeqexemf\\unzip.exe",
};

// Where the install procedure hands over: the edition's folder on the CD and the folder chosen.
void hand_over(EngineRun& e, std::string_view component, std::string_view install_folder,
               std::string_view digit = "0", std::string_view version = "640") {
  e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
  e.choose(component, "mf", "portugal", digit, version, "in@");
  e.run().version_source_folder.assign("D:\\portugal\\mf\\640");
  // The install procedure leaves this folder filled up to 80 characters with NULs, not blanks, so
  // the stage must receive it in that form here too.
  nul_terminate(e.run().version_source_folder);
  e.run().install_folder.assign(install_folder);
  // These two windows account for the two select and close pairs in closing_windows.
  e.open_windows({Panel::installed_versions, Panel::language_runtime});
}

Lines with_support_copies(const Lines& rest) {
  Lines all = support_copies_mf;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// The language window closes before the main one, and the toolkit ends after both. The closing
// message, where there is one, is journalled after toolkit end, so tests append it behind this
// list.
const Lines closing_windows = {
    "toolkit select window PSETLNG", "toolkit close window", "toolkit select window PSETUP",
    "toolkit close window",          "toolkit toolkit end",
};

// Returns the full width of the text field, NUL filling included, so a comparison also catches
// leftovers behind the text. At least one message must have been shown, since back() on an empty
// list is undefined.
std::string message_text(const EngineRun& e) {
  const auto& block = e.h.toolkit.message_blocks.back();
  return std::string(reinterpret_cast<const char*>(block.data()) + MessageBlock::text_offset, MessageBlock::text_width);
}

TEST(Completion, RuntimeOnlyMakesTheFiveSupportCopiesAndReturns) {
  EngineRun e;
  e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
  // With 'N' here msvcrt.dll is taken from C:\WINDOWS\system; the other tests leave the flag alone
  // and expect system32.
  e.run().startup.uses_system32 = 'N';
  e.choose("run", "rm");
  e.open_windows({Panel::installed_versions, Panel::runtime_only});
  // nullopt means control came back to the caller: no document is copied, no window closed and no
  // end of run journalled.
  EXPECT_EQ(e.h.until_end(complete_installation), std::nullopt);
  EXPECT_EQ(e.journal(), (Lines{
                             "copy c:\\zeqexerm\\SP2IMA32.DLL -> c:\\zeqexerm\\HJXIMA32.DLL",
                             "copy c:\\zeqexerm\\SP2TVW32.DLL -> c:\\zeqexerm\\HJXTVW32.DLL",
                             "copy c:\\zeqexerm\\SP2OCX32.DLL -> c:\\zeqexerm\\HJXOCX32.DLL",
                             "copy C:\\WINDOWS\\system\\msvcrt.dll -> c:\\zeqexerm\\msvcrt.dll",
                             "copy D:\\utils\\unzip.exe -> c:\\zeqexerm\\unzip.exe",
                         }));
  EXPECT_EQ(e.run().ui.window_flag(Panel::runtime_only), '1');
}

TEST(Completion, LowerCaseDriveEndsWithTheClosingMessage) {
  struct Case {
    const char* component;
    Lines documents;
    std::string lead_in;
  };
  const Case cases[] = {
      {"pos",
       {"copy D:\\portugal\\mf\\640\\ZEQROT.TXT -> c:\\usr\\zeq\\ZEQROT.TXT",
        "copy D:\\portugal\\mf\\640\\pos06400.doc -> c:\\usr\\zeq\\pos06400.doc",
        "copy D:\\portugal\\mf\\640\\emp06400.doc -> c:\\usr\\zeq\\emp06400.doc"},
       "Deve executar \"Rodez\" na Pasta \""},
      {"apl",
       {"copy D:\\portugal\\mf\\640\\ZEQROT.TXT -> c:\\usr\\zeq\\ZEQROT.TXT",
        "copy D:\\portugal\\mf\\640\\zeq640.doc -> c:\\usr\\zeq\\zeq640.doc",
        "copy D:\\portugal\\mf\\640\\emp06400.doc -> c:\\usr\\zeq\\emp06400.doc"},
       "Deve executar \"Zeq\" na Pasta \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    EngineRun e;
    hand_over(e, c.component, "c:\\usr\\zeq");
    // The closing message takes one reply, which has to be queued before the run starts.
    e.h.toolkit.script({testing::ScriptedToolkit::reply('\0')});
    // The end code is 1000 plus the number of the last toolkit operation. The journal below shows
    // it as 1048, so message_box is 48.
    EXPECT_EQ(e.h.until_end(complete_installation), 1000 + toolkit_op::message_box);

    Lines expected = with_support_copies(c.documents);
    expected.insert(expected.end(), closing_windows.begin(), closing_windows.end());
    expected.push_back("toolkit message box Fim da Instala\xE7\xE3o");
    expected.push_back("end run 1048");
    EXPECT_EQ(e.journal(), expected);

    const auto& block = e.h.toolkit.message_blocks.back();
    EXPECT_EQ(le::load16(std::span<const std::uint8_t>(block).subspan(MessageBlock::kind_offset, 2)), 2);
    EXPECT_EQ(block[MessageBlock::icon_offset], 'i');
    EXPECT_EQ(block[MessageBlock::button_offset], 'o');
    EXPECT_EQ(block[MessageBlock::default_offset], 0);
    EXPECT_EQ(block[MessageBlock::reply_offset], 0);
    const std::string text = c.lead_in + "c:\\usr\\zeq\" para configurar Instala\xE7\xE3o.";
    // For pos the text is 32 + 10 + 29 = 71 characters, so 109 NULs must follow to fill the 180.
    EXPECT_EQ(message_text(e), text + std::string(180 - text.size(), '\0'));
  }
}

// The main document is "pos0" + version + digit for pos, but "zeq" + version without a digit for
// apl; the company document is "emp0" + version + digit for both. Version "64" with digit "3"
// gives pos0643.doc, so the blank that fills the version field must not get into the name, and an
// empty digit adds nothing.
TEST(Completion, DocumentNamesUseTheVersionUpToItsBlankAndTheDigitWhenGiven) {
  struct Case {
    const char* component;
    const char* digit;
    const char* version;
    const char* document;
    const char* company_document;
  };
  const Case cases[] = {
      {"pos", "", "640", "pos0640.doc", "emp0640.doc"},
      {"pos", "3", "64", "pos0643.doc", "emp0643.doc"},
      {"apl", "", "64", "zeq64.doc", "emp064.doc"},
      {"apl", "2", "64", "zeq64.doc", "emp0642.doc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.component) + " digit '" + c.digit + "' version " + c.version);
    EngineRun e;
    hand_over(e, c.component, "c:\\z", c.digit, c.version);
    e.h.toolkit.script({testing::ScriptedToolkit::reply('\0')});
    e.h.until_end(complete_installation);
    const Lines& j = e.journal();
    // Stops the test before positions 6 and 7 are read from a journal that is too short. Position
    // 5 is ZEQROT.TXT, whose name does not depend on the version.
    ASSERT_GE(j.size(), 8u);
    EXPECT_EQ(j[6], std::string("copy D:\\portugal\\mf\\640\\") + c.document + " -> c:\\z\\" + c.document);
    EXPECT_EQ(j[7], std::string("copy D:\\portugal\\mf\\640\\") + c.company_document + " -> c:\\z\\" +
                        c.company_document);
  }
}

// An upper-case drive letter: the installer makes the folder current and runs the configuration
// batch itself, in a window the user sees.
TEST(Completion, UpperCaseDriveRunsTheConfigurationBatchInTheInstallFolder) {
  struct Case {
    const char* component;
    const char* batch_line;
  };
  const Case cases[] = {
      {"pos", "set cobdir=zeqxxx & %comspec% /C call rodez.bat"},
      {"apl", "set cobdir=zeqxxx & %comspec% /C call zeq.bat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    EngineRun e;
    hand_over(e, c.component, "C:\\usr\\zeq");
    EXPECT_EQ(e.h.until_end(complete_installation), 1000 + toolkit_op::toolkit_end);
    const Lines& j = e.journal();
    // The last nine lines are the five closing lines plus drive, folder, batch and end of run. The
    // min keeps the iterator inside a journal that is shorter than that.
    Lines tail(j.end() - std::min<std::size_t>(j.size(), 9), j.end());
    Lines expected = closing_windows;
    expected.insert(expected.end(), {"set drive C", "change folder C:\\usr\\zeq",
                                     std::string("run visible ") + c.batch_line, "end run 1016"});
    EXPECT_EQ(tail, expected);
    // Five support copies, three documents and the nine lines above add up to the whole journal,
    // so nothing else may happen in between.
    EXPECT_EQ(j.size(), 5u + 3u + 9u);
    // The folder goes to change folder with its NUL bytes, then 25 blanks.
    ASSERT_EQ(e.os.change_folder_buffers.size(), 1u);
    // The folder has 10 characters, so 70 NULs fill its 80 and the 25 blanks bring the buffer to
    // 105.
    EXPECT_EQ(e.os.change_folder_buffers[0], "C:\\usr\\zeq" + std::string(70, '\0') + std::string(25, ' '));
    ASSERT_EQ(e.os.command_lines.size(), 1u);
    // The command is filled with blanks to 105 characters as well: 47 + 58 for rodez.bat, 45 + 60
    // for zeq.bat.
    EXPECT_EQ(e.os.command_lines[0], c.batch_line + std::string(105 - std::string(c.batch_line).size(), ' '));
    EXPECT_TRUE(e.h.toolkit.message_blocks.empty());
  }
}

// In these cases the folder's first character decides: A to Z runs the batch, while a lower-case
// letter, a backslash, a colon or an accented capital leads to the closing message.
TEST(Completion, OnlyAnUpperCaseLetterInFrontOfTheColonRunsTheBatch) {
  struct Case {
    const char* install_folder;
    char drive;  // '\0': the closing message instead
  };
  const Case cases[] = {
      {"c:\\usr\\zeq", '\0'},
      {"\\\\servidor\\zeq", '\0'},
      {":zeq", '\0'},
      {"\xC1:\\zeq", '\0'},       // an accented capital is not a drive letter
      {"ZEQ\\INST", 'Z'},         // a relative name still gives its first letter
      {"D:\\Zeq Inst", 'D'},      // inner blanks belong to the folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.install_folder);
    EngineRun e;
    hand_over(e, "pos", c.install_folder);
    // Queued for both outcomes; the batch road shows no message and leaves the reply unused.
    e.h.toolkit.script({testing::ScriptedToolkit::reply('\0')});
    e.h.until_end(complete_installation);
    const Lines& j = e.journal();
    ASSERT_GE(j.size(), 3u);
    if (c.drive == '\0') {
      EXPECT_EQ(j[j.size() - 2], "toolkit message box Fim da Instala\xE7\xE3o");
      EXPECT_EQ(e.os.command_lines.size(), 0u);
    } else {
      // Counted from the end, the batch road closes with drive, folder, batch and end of run, in
      // that order.
      EXPECT_EQ(j[j.size() - 4], std::string("set drive ") + c.drive);
      EXPECT_EQ(j[j.size() - 3], std::string("change folder ") + c.install_folder);
      EXPECT_EQ(j[j.size() - 2].rfind("run visible ", 0), 0u);
    }
  }
}

// Only trailing blanks end the folder: inner ones stay in the copies and in the message.
TEST(Completion, InstallFolderKeepsInnerBlanksAndLongTargetsAreCutAt80) {
  {
    EngineRun e;
    hand_over(e, "apl", "c:\\meus programas\\zeq");
    e.h.toolkit.script({testing::ScriptedToolkit::reply('\0')});
    e.h.until_end(complete_installation);
    EXPECT_EQ(e.journal()[5], "copy D:\\portugal\\mf\\640\\ZEQROT.TXT -> c:\\meus programas\\zeq\\ZEQROT.TXT");
    const std::string text = "Deve executar \"Zeq\" na Pasta \"c:\\meus programas\\zeq\" para configurar Instala\xE7\xE3o.";
    EXPECT_EQ(message_text(e), text + std::string(180 - text.size(), '\0'));
  }
  {
    EngineRun e;
    // The folder alone fills the 80 characters of a copy target, so the backslash and file name
    // that should follow are lost and the three copies name the same target. The loop below checks
    // exactly that.
    const std::string folder = "c:\\" + std::string(77, 'z');  // the whole 80 characters
    hand_over(e, "pos", folder);
    e.h.toolkit.script({testing::ScriptedToolkit::reply('\0')});
    e.h.until_end(complete_installation);
    const Lines& j = e.journal();
    for (std::size_t i = 5; i < 8; ++i) {
      EXPECT_EQ(j[i].substr(j[i].find(" -> ")), " -> " + folder) << j[i];
    }
    const std::string text = "Deve executar \"Rodez\" na Pasta \"" + folder + "\" para configurar Instala\xE7\xE3o.";
    // The message field is wider than a path, so the long folder is not cut there: 141 characters,
    // then 39 NULs.
    ASSERT_EQ(text.size(), 32u + 80u + 29u);
    EXPECT_EQ(message_text(e), text + std::string(180 - text.size(), '\0'));
  }
}

}  // namespace
}  // namespace zeq
