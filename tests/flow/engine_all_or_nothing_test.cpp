// An installation over a model of the disk: whatever fails and wherever the run is cut off, the
// disk is as it was before or holds the complete new installation, never a third state.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/main_flow.h"
#include "controller/startup.h"
#include "engine/install_procedure.h"
#include "engine/install_units.h"
#include "engine/kept_steps.h"
#include "support/fake_disk.h"
#include "support/fakes.h"

namespace zeq {
namespace {

using testing::DiskRecordFiles;
using testing::DiskUnzip;
using testing::FakeDisk;
using testing::PowerCut;
using testing::RecordingOs;
using testing::RunEnded;
using testing::ScriptedFolderDialog;
using testing::ScriptedToolkit;
using DiskState = std::map<std::string, std::string>;
using ArchiveFiles = std::vector<std::pair<std::string, std::string>>;

const std::string kept_note = "A instala\xE7\xE3o anterior foi mantida tal como estava.";
const std::string nothing_left_note = "Nada desta instala\xE7\xE3o ficou no disco.";
const std::string edition = "D:\\portugal\\mf\\640\\";
const std::string own_folder = "C:\\WINDOWS\\zeqinst";
const std::string journal_name = own_folder + "\\zeqinst.jnl";
const std::string recovered_text =
    "A \xFAltima instala\xE7\xE3o foi interrompida. A instala\xE7\xE3o anterior foi reposta tal como estava.";

std::string record(std::string version, std::string folder, std::string mark) {
  folder.resize(69, ' ');
  return version + folder + mark + "\r\n";
}

// The CD of a release: every file it holds, and what its archives hold, tagged with the release.
struct Release {
  std::map<std::string, ArchiveFiles> archives;  // by the name of the archive on the CD
  std::map<std::string, std::string> files;      // other files of the CD

  explicit Release(const std::string& tag) {
    archives["runtimes\\zeqexemf.ex@"] = {{"zeqexemf\\SP2IMA32.DLL", "ima " + tag},
                                          {"zeqexemf\\SP2TVW32.DLL", "tvw " + tag},
                                          {"zeqexemf\\SP2OCX32.DLL", "ocx " + tag}};
    archives["runtimes\\zeqexemf.co@"] = {{"zeqexemf\\cobol.lbr", "cobol " + tag}};
    const char* component[] = {"pos640_1.in@",  "zeq640_2.in@",  "zeq640_3.in@",  "emp06400.in@",
                               "pos06400.i1@", "fac06400.i1@", "fac06400.i2@", "fac06400.i3@"};
    for (int i = 0; i < 8; ++i) {
      const std::string n = std::to_string(i + 1);
      ArchiveFiles held = {{"prog" + n + ".int", "program " + n + " " + tag}};
      if (i == 0) held.push_back({"ZEQPOS.INT", "pos " + tag});
      if (i == 2) held.push_back({"dados\\tabela" + n + ".dat", "table " + n + " " + tag});
      if (i == 5) held.push_back({"prog1.int", "program 1 again " + tag});  // a later archive replaces
      archives["portugal\\mf\\640\\" + std::string(component[i])] = held;
    }
    for (const char* name : {"autorun\\bin\\setup.exe", "autorun\\bin\\comdlg32.ocx", "autorun\\bin\\mvzipunz.ocx",
                             "autorun\\bin\\msvbvm50.dll", "utils\\unzip.exe", "portugal\\mf\\640\\ZEQROT.TXT",
                             "portugal\\mf\\640\\pos06400.doc", "portugal\\mf\\640\\emp06400.doc"}) {
      files[name] = std::string(name) + " " + tag;
    }
  }

  void put_on(FakeDisk& disk) const {
    for (const auto& [name, contents] : files) disk.put_file("D:\\" + name, contents);
    for (const auto& [name, _] : archives) disk.put_file("D:\\" + name, "archive");
  }
};

// A machine with Windows, its shared controls already registered, the installer's own folder
// made by an earlier run, and the CD in drive D.
FakeDisk bare_machine(const Release& cd) {
  FakeDisk disk;
  disk.put_folder(own_folder);
  for (const char* name : {"C:\\WINDOWS\\system32\\msvcrt.dll", "C:\\WINDOWS\\system32\\comdlg32.ocx",
                           "C:\\WINDOWS\\system32\\mvzipunz.ocx"}) {
    disk.put_file(name, "system");
  }
  cd.put_on(disk);
  return disk;
}

// The same machine with release 1 installed in c:\usr\zeq, the shop's own files beside it (one
// of them named as the installer would name a file kept aside), and a stale entry for the same
// folder under the other runtime.
FakeDisk machine_with_earlier_installation(const Release& cd, const std::string& folder = "c:\\usr\\zeq") {
  FakeDisk disk = bare_machine(cd);
  disk.put_folder("c:\\zeqexemf");
  disk.put_folder("c:\\ZEQEXEmf");
  for (const char* name : {"SP2IMA32.DLL", "SP2TVW32.DLL", "SP2OCX32.DLL", "HJXIMA32.DLL", "HJXTVW32.DLL",
                           "HJXOCX32.DLL", "cobol.lbr", "msvcrt.dll", "unzip.exe", "msvbvm50.dll", "comdlg32.ocx",
                           "mvzipunz.ocx"}) {
    disk.put_file(std::string("c:\\zeqexemf\\") + name, std::string(name) + " release 1");
  }
  for (std::size_t cut = folder.find('\\', 3); cut != std::string::npos; cut = folder.find('\\', cut + 1)) {
    disk.put_folder(folder.substr(0, cut));
  }
  disk.put_folder(folder);
  disk.put_folder(folder + "\\dados");
  for (const char* name : {"ZEQPOS.INT", "prog1.int", "prog2.int", "ZEQROT.TXT", "pos06400.doc", "emp06400.doc",
                           "dados\\tabela3.dat"}) {
    disk.put_file(folder + "\\" + name, std::string(name) + " release 1");
  }
  disk.put_file(folder + "\\vendas.dat", "the shop's sales");
  disk.put_file(folder + "\\ZEQPOS.INT.~zq1", "the shop's own copy");
  disk.put_file(folder + "\\dados\\clientes.dat", "the shop's customers");
  disk.put_file("c:/zeqexemf/zeqinst.dir", record("06.400", folder, "pos"));
  disk.put_folder("c:\\zeqexerm");
  disk.put_file("c:/zeqexerm/zeqinst.dir", record("06.400", folder, "   ") + record("06.400", "c:\\lojas", "   "));
  return disk;
}

// One run of the installer over a disk: the start-up from D:\AUTORUN\BIN, then the point-of-sale
// installation for Portugal with "mf" into c:\usr\zeq.
class DiskRun {
 public:
  DiskRun(const FakeDisk& disk, const Release& cd, const std::string& folder = "c:\\usr\\zeq")
      : unzip(os.disk, journal), records(os.disk), run(Services{os, toolkit, folder_dialog, unzip, records, plan}) {
    os.disk = disk;
    os.folder = "D:\\AUTORUN\\BIN";
    os.variables["windir"] = "C:\\WINDOWS";
    unzip.keeper = &run.units;
    for (const auto& [name, files] : cd.archives) unzip.archives[FakeDisk::key("D:\\" + name)] = files;
    toolkit.script({ScriptedToolkit::reply('o'), ScriptedToolkit::reply('o'), ScriptedToolkit::reply('o')});
    folder_dialog.answers = {folder};
  }

  enum class End { completed, failed, cut_off, returned };

  End install() {
    try {
      hold_single_installation(run);
      prepare_startup_environment(run);
      run.choices.component.assign("pos");
      run.choices.runtime.assign("mf");
      run.choices.country_folder.assign("portugal");
      run.choices.country_digit.assign("0");
      run.choices.version.assign("640");
      run.choices.archive_type.assign("in@");
      run_install_procedure(run);
    } catch (const RunEnded&) {
      const testing::Lines calls = testing::lines_of(journal, {"toolkit "});
      return calls.empty() || calls.back().find("Fim da Instala") == std::string::npos ? End::failed
                                                                                         : End::completed;
    } catch (const PowerCut&) {
      return End::cut_off;
    }
    return End::returned;
  }

  // The next start: what it finds of the run before. False when the start ended the run.
  bool recover() {
    try {
      hold_single_installation(run);
      recover_interrupted_installation(run);
    } catch (const RunEnded&) {
      return false;
    }
    return true;
  }

  std::vector<std::string> message_texts() const {
    std::vector<std::string> out;
    for (const auto& block : toolkit.message_blocks) {
      std::string text(block.begin() + MessageBlock::text_offset,
                       block.begin() + MessageBlock::text_offset + MessageBlock::text_width);
      out.push_back(text.substr(0, text.find('\0')));
    }
    return out;
  }

  testing::Lines journal;
  RecordingOs os{journal};
  ScriptedToolkit toolkit{journal};
  ScriptedFolderDialog folder_dialog{journal};
  DiskUnzip unzip;
  DiskRecordFiles records;
  testing::RecordingPlan plan{journal};
  Run run;
};

struct Road {
  const char* name;
  FakeDisk before;
  Release cd;
};

class AllOrNothing : public ::testing::TestWithParam<int> {
 protected:
  Road road() const {
    Release cd("release 2");
    if (GetParam() == 0) return {"new installation", bare_machine(cd), cd};
    return {"update", machine_with_earlier_installation(cd), cd};
  }

  // The run where nothing fails, and what it leaves.
  std::pair<DiskState, FakeDisk> complete_installation(const Road& r) const {
    DiskRun clean(r.before, r.cd);
    EXPECT_EQ(clean.install(), DiskRun::End::completed);
    return {clean.os.disk.state(), clean.os.disk};
  }
};

TEST_P(AllOrNothing, NothingFailingLeavesTheCompleteInstallationAndNothingAside) {
  const Road r = road();
  const auto [after, disk] = complete_installation(r);
  EXPECT_FALSE(disk.exists(journal_name));
  for (const auto& [name, contents] : after) {
    EXPECT_EQ(name.find(".~zq"), name == "c:\\usr\\zeq\\zeqpos.int.~zq1" ? name.find(".~zq") : std::string::npos)
        << name;
    EXPECT_EQ(name.find("~zeq"), std::string::npos) << name;
  }
  EXPECT_EQ(*disk.contents("c:\\usr\\zeq\\prog1.int"), "program 1 again release 2");
  EXPECT_EQ(*disk.contents("c:\\usr\\zeq\\pos06400.doc"), "portugal\\mf\\640\\pos06400.doc release 2");
  EXPECT_EQ(*disk.contents("c:\\zeqexemf\\HJXOCX32.DLL"), "ocx release 2");
  EXPECT_EQ(*disk.contents("c:/zeqexemf/zeqinst.dir"), record("06.400", "c:\\usr\\zeq", "pos"));
  if (GetParam() == 1) {
    EXPECT_EQ(*disk.contents("c:\\usr\\zeq\\vendas.dat"), "the shop's sales");
    EXPECT_EQ(*disk.contents("c:\\usr\\zeq\\ZEQPOS.INT.~zq1"), "the shop's own copy");
    EXPECT_EQ(*disk.contents("c:/zeqexerm/zeqinst.dir"), std::string(78, ' ') + "\r\n" + record("06.400", "c:\\lojas", "   "));
  }
}

// Each change of the disk made to fail in turn, at each of its calls.
TEST_P(AllOrNothing, AnyChangeThatFailsLeavesTheDiskAsBefore) {
  const Road r = road();
  const auto [after, clean_disk] = complete_installation(r);
  const DiskState before = r.before.state();
  int failures = 0;
  for (const auto& [operation, count] : clean_disk.calls) {
    // A registry write that fails is not noticed, by design: the installation goes on unrecorded.
    if (operation == "registry write") continue;
    for (std::size_t nth = 1; nth <= count; ++nth) {
      DiskRun attempt(r.before, r.cd);
      attempt.os.disk.fail = FakeDisk::Fault{operation, nth};
      const DiskRun::End end = attempt.install();
      DiskState state = attempt.os.disk.state();
      SCOPED_TRACE(r.name + std::string(": ") + operation + " #" + std::to_string(nth));
      if (state != before && state != after) {
        // A file kept aside that cannot be removed once the installation completed (a library
        // still loaded, say) goes when Windows starts next; a journal that could not be removed
        // is tidied by the next start, without a word.
        ASSERT_EQ(operation, "remove");
        ASSERT_EQ(end, DiskRun::End::completed);
        ASSERT_NE(attempt.os.disk.exists(journal_name), !attempt.os.disk.removals_at_restart.empty());
        attempt.os.disk.restart();
        if (attempt.os.disk.exists(journal_name)) {
          ASSERT_EQ(decode_journal(attempt.os.read_file(journal_name)).records.back().kind,
                    JournalRecord::Kind::completed);
          DiskRun next(attempt.os.disk, r.cd);
          next.os.disk.fail.reset();
          EXPECT_TRUE(next.recover());
          EXPECT_TRUE(next.message_texts().empty());
          attempt.os.disk = next.os.disk;
        }
        state = attempt.os.disk.state();
      }
      ASSERT_TRUE(state == before || state == after);
      if (end == DiskRun::End::failed) {
        ++failures;
        EXPECT_EQ(state, before);
        // The extraction module says it in its own message, the installer's own messages too.
        const std::string& note = GetParam() == 0 ? nothing_left_note : kept_note;
        EXPECT_EQ(attempt.run.units.failure_note(), note);
        if (!attempt.unzip.reported_error) {
          const std::vector<std::string> texts = attempt.message_texts();
          ASSERT_FALSE(texts.empty());
          EXPECT_NE(texts.back().find(note), std::string::npos) << texts.back();
        }
      }
    }
  }
  EXPECT_GT(failures, 20);
}

// The run cut off after each change in turn, a journal write it cuts left half written, or
// holding zeros or stray bytes; the next start puts the earlier state back (or tidies a
// complete installation), and an installation started then completes as usual.
TEST_P(AllOrNothing, ARunCutOffAfterAnyChangeIsPutBackByTheNextStart) {
  const Road r = road();
  const auto [after, clean_disk] = complete_installation(r);
  const DiskState before = r.before.state();
  for (const auto torn : {FakeDisk::TornWrite::half, FakeDisk::TornWrite::zeros, FakeDisk::TornWrite::stray}) {
    for (std::size_t n = 0; n < clean_disk.changes_made; ++n) {
      SCOPED_TRACE(r.name + std::string(": cut off after change ") + std::to_string(n) + ", torn " +
                   std::to_string(static_cast<int>(torn)));
      DiskRun cut(r.before, r.cd);
      cut.os.disk.cut_after = n;
      cut.os.disk.torn = torn;
      ASSERT_EQ(cut.install(), DiskRun::End::cut_off);

      DiskRun next(cut.os.disk, r.cd);
      next.os.disk.cut_after.reset();
      next.os.disk.changes_made = 0;
      next.recover();
      const DiskState recovered = next.os.disk.state();
      ASSERT_TRUE(recovered == before || recovered == after);
      EXPECT_EQ(next.install(), DiskRun::End::completed);
      EXPECT_EQ(next.os.disk.state(), after);
    }
  }
}

// A recovery cut off in its turn is taken up again by the start after it.
TEST_P(AllOrNothing, ARecoveryCutOffIsTakenUpByTheStartAfterIt) {
  const Road r = road();
  const auto [after, clean_disk] = complete_installation(r);
  const DiskState before = r.before.state();
  DiskRun cut(r.before, r.cd);
  cut.os.disk.cut_after = clean_disk.changes_made * 2 / 3;  // inside the component's archives
  ASSERT_EQ(cut.install(), DiskRun::End::cut_off);
  ASSERT_EQ(cut.run.units.failure_note(), GetParam() == 0 ? nothing_left_note : kept_note);
  const JournalReading journal = decode_journal(cut.os.read_file(journal_name));
  ASSERT_GT(journal.records.size(), 10u);
  ASSERT_NE(journal.records.back().kind, JournalRecord::Kind::completed);
  for (std::size_t n = 0;; ++n) {
    DiskRun recovering(cut.os.disk, r.cd);
    recovering.os.disk.changes_made = 0;
    recovering.os.disk.cut_after = n;
    try {
      recovering.recover();
    } catch (const PowerCut&) {
      DiskRun again(recovering.os.disk, r.cd);
      again.os.disk.cut_after.reset();
      again.recover();
      ASSERT_EQ(again.os.disk.state(), before) << "recovery cut off after " << n;
      continue;
    }
    EXPECT_EQ(recovering.os.disk.state(), before);
    break;
  }
}

TEST_P(AllOrNothing, ADamagedFifthArchiveLeavesTheDiskAsBefore) {
  const Road r = road();
  DiskRun attempt(r.before, r.cd);
  attempt.unzip.damaged = {FakeDisk::key(edition + "pos06400.i1@")};
  EXPECT_EQ(attempt.install(), DiskRun::End::failed);
  EXPECT_EQ(attempt.unzip.extractions().size(), 7u);  // two of the runtime, five of the component
  EXPECT_EQ(attempt.os.disk.state(), r.before.state());
  EXPECT_EQ(attempt.run.units.failure_note(), GetParam() == 0 ? nothing_left_note : kept_note);
}

// What cannot be put back after a failure is said, and the journal stays for the next start.
TEST(AllOrNothingFailure, WhatCouldNotBePutBackIsSaidAndTheNextStartPutsItBack) {
  Release cd("release 2");
  const FakeDisk before = machine_with_earlier_installation(cd);
  DiskRun attempt(before, cd);
  attempt.unzip.damaged = {FakeDisk::key(edition + "pos06400.i1@")};
  // Another program opens a file the third archive brings, and holds it.
  attempt.os.disk.open_elsewhere[FakeDisk::key("c:\\usr\\zeq\\prog3.int")] = FakeDisk::Sharing::exclusive;
  EXPECT_EQ(attempt.install(), DiskRun::End::failed);
  EXPECT_EQ(attempt.message_texts(),
            std::vector<std::string>{"Nem tudo p\xF4" "de ser reposto: feche os programas ZEQ-Software e volte a "
                                     "iniciar a instala\xE7\xE3o, que acaba de o repor."});
  EXPECT_TRUE(attempt.os.disk.exists(journal_name));

  DiskRun next(attempt.os.disk, cd);
  next.os.disk.open_elsewhere.clear();
  EXPECT_TRUE(next.recover());
  EXPECT_EQ(next.message_texts(), std::vector<std::string>{recovered_text});
  EXPECT_EQ(next.os.disk.state(), before.state());
}

// Every file the installation placed or copied (the shared controls of the system folder too) is
// flushed after it was last written there, and before the record that says the installation
// stands: a power cut after that record can never leave a new file that is not on the disk.
TEST_P(AllOrNothing, EveryFilePlacedIsOnTheDiskBeforeTheCompletedRecord) {
  Road r = road();
  r.before.erase("C:\\WINDOWS\\system32\\comdlg32.ocx");
  r.before.erase("C:\\WINDOWS\\system32\\mvzipunz.ocx");
  DiskRun run(r.before, r.cd);
  run.os.disk.recording = true;
  ASSERT_EQ(run.install(), DiskRun::End::completed);
  const std::vector<FakeDisk::Event>& events = run.os.disk.events;
  using Kind = FakeDisk::Event::Kind;
  const std::string journal = FakeDisk::key(journal_name);
  std::size_t completed = events.size();
  for (std::size_t i = 0; i < events.size() && completed == events.size(); ++i) {
    if (events[i].kind != Kind::write || events[i].name != journal) continue;
    const JournalReading reading = decode_journal({FileContents::State::read, events[i].contents});
    if (!reading.records.empty() && reading.records.back().kind == JournalRecord::Kind::completed) completed = i;
  }
  ASSERT_LT(completed, events.size()) << "no completed record";
  const DiskState before = r.before.state();
  std::size_t placed = 0;
  for (const auto& [name, contents] : run.os.disk.state()) {
    const auto was = before.find(name);
    if (contents == "<folder>" || name == journal || (was != before.end() && was->second == contents)) continue;
    ++placed;
    std::optional<std::size_t> written, flushed;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].name != name) continue;
      if (events[i].kind == Kind::write) written = i;
      if (events[i].kind == Kind::flush && written && i > *written) flushed = i;
    }
    ASSERT_TRUE(written) << name;
    EXPECT_LT(*written, completed) << name << " written after the completed record";
    EXPECT_TRUE(flushed && *flushed < completed) << name << " not flushed between its last write and the completed record";
  }
  EXPECT_EQ(placed, 28u);
}

INSTANTIATE_TEST_SUITE_P(Roads, AllOrNothing, ::testing::Values(0, 1),
                         [](const auto& road_case) { return road_case.param == 0 ? "NewInstallation" : "Update"; });

TEST(AllOrNothingRecovery, TheNextStartSaysWhatItPutBackBeforeItsFirstWindow) {
  Release cd("release 2");
  DiskRun cut(machine_with_earlier_installation(cd), cd);
  cut.os.disk.cut_after = 40;
  ASSERT_EQ(cut.install(), DiskRun::End::cut_off);

  testing::Harness h;
  h.os.disk = cut.os.disk;
  h.os.disk.cut_after.reset();
  h.toolkit.script({ScriptedToolkit::reply('o')});
  try {
    h.run_installer();
  } catch (const std::runtime_error&) {
    // the script ends after the message: the main window's conversation has no answer
  }
  const testing::Lines calls = testing::lines_of(h.journal, {"toolkit "});
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "toolkit message box Instala\xE7\xE3o Interrompida");
  EXPECT_TRUE(calls[1].starts_with("toolkit toolkit start")) << calls[1];
  const auto& block = h.toolkit.message_blocks[0];
  const std::string text(block.begin() + MessageBlock::text_offset, block.begin() + MessageBlock::text_offset + 100);
  EXPECT_EQ(text.substr(0, text.find('\0')),
            "A \xFAltima instala\xE7\xE3o foi interrompida. A instala\xE7\xE3o anterior foi reposta tal como estava.");
  EXPECT_EQ(h.os.disk.state(), machine_with_earlier_installation(cd).state());
}

// An update cut off inside the component's archives: the journal it leaves, with files kept aside.
FakeDisk cut_off_update(const Release& cd, const std::string& folder = "c:\\usr\\zeq") {
  DiskRun cut(machine_with_earlier_installation(cd, folder), cd, folder);
  cut.os.disk.cut_after = 100;
  EXPECT_EQ(cut.install(), DiskRun::End::cut_off);
  cut.os.disk.cut_after.reset();
  cut.os.disk.changes_made = 0;
  return cut.os.disk;
}

TEST(AllOrNothingRecovery, AJournalDamagedInItsMiddleIsKeptWithWhatItNamesAndNoInstallationOverwritesIt) {
  Release cd("release 2");
  FakeDisk cut = cut_off_update(cd);
  std::string journal = *cut.contents(journal_name);
  journal[40] = static_cast<char>(journal[40] ^ 0x55);  // inside a record with others behind it
  cut.put_file(journal_name, journal);
  const DiskState found = cut.state();

  DiskRun next(cut, cd);
  EXPECT_FALSE(next.recover());  // the run ends with the message
  EXPECT_EQ(next.os.disk.state(), found);
  ASSERT_EQ(next.message_texts().size(), 1u);
  EXPECT_EQ(next.message_texts()[0],
            "O registo da \xFAltima instala\xE7\xE3o (\xAB" + journal_name +
                "\xBB) n\xE3o pode ser lido. Nada foi alterado. Guarde-o e contacte a assist\xEAncia ZEQ-Software.");

  // An installation started all the same does not take the journal's place.
  DiskRun again(cut, cd);
  EXPECT_EQ(again.install(), DiskRun::End::failed);
  EXPECT_EQ(again.os.disk.state(), found);
}

// What a file system can show of appends that never reached the disk: zeros, or stray bytes,
// of any length behind the last whole record.
TEST(AllOrNothingRecovery, ATornTailOfZerosOrStrayBytesIsCutAndTheEarlierInstallationPutBack) {
  Release cd("release 2");
  const DiskState before = machine_with_earlier_installation(cd).state();
  FakeDisk cut = cut_off_update(cd);
  const std::string journal = *cut.contents(journal_name);
  for (const char filler : {'\0', '\xD5'}) {
    for (std::size_t length : {1u, 9u, 16u, 37u, 4096u}) {
      SCOPED_TRACE(std::to_string(length) + " bytes of " + std::to_string(int(static_cast<unsigned char>(filler))));
      DiskRun next(cut, cd);
      next.os.disk.put_file(journal_name, journal + std::string(length, filler));
      EXPECT_TRUE(next.recover());
      ASSERT_EQ(next.message_texts(), std::vector<std::string>{recovered_text});
      EXPECT_EQ(next.os.disk.state(), before);
    }
  }
}

TEST(AllOrNothingRecovery, ADriveThatIsMissingLeavesTheJournalAndEveryFileKeptAsideUntilItIsBack) {
  Release cd("release 2");
  const DiskState before = machine_with_earlier_installation(cd, "e:\\zeq").state();
  FakeDisk cut = cut_off_update(cd, "e:\\zeq");
  const DiskState cut_state = cut.state();

  DiskRun absent(cut, cd);
  absent.os.disk.missing_drives = "e";
  EXPECT_FALSE(absent.recover());
  EXPECT_EQ(absent.os.disk.state(), cut_state);  // nothing moved, on C: either
  ASSERT_EQ(absent.message_texts().size(), 1u);
  const std::string text = absent.message_texts()[0];
  EXPECT_TRUE(text.starts_with("A \xFAltima instala\xE7\xE3o foi interrompida e \xAB" "e:\\zeq")) << text;
  EXPECT_NE(text.find("\xBB (e mais "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("n\xE3o est\xE1 acess\xEDvel: nada foi reposto. Ligue o disco ou a pasta em falta e volte "
                             "a iniciar a instala\xE7\xE3o."))
      << text;

  DiskRun back(absent.os.disk, cd);
  back.os.disk.missing_drives.clear();
  EXPECT_TRUE(back.recover());
  EXPECT_EQ(back.message_texts(), std::vector<std::string>{recovered_text});
  EXPECT_EQ(back.os.disk.state(), before);
}

TEST(AllOrNothingRecovery, AFileThatCannotBePutBackIsNamedAndTheJournalStays) {
  Release cd("release 2");
  FakeDisk cut = cut_off_update(cd);
  // A program holds a file of the runtime folder that the installation put in place.
  cut.open_elsewhere[FakeDisk::key("c:\\zeqexemf\\SP2IMA32.DLL")] = FakeDisk::Sharing::image;
  DiskRun next(cut, cd);
  EXPECT_FALSE(next.recover());
  EXPECT_TRUE(next.os.disk.exists(journal_name));
  ASSERT_EQ(next.message_texts().size(), 1u);
  EXPECT_EQ(next.message_texts()[0],
            "A \xFAltima instala\xE7\xE3o foi interrompida e n\xE3o foi poss\xEDvel repor \xAB" "c:\\zeqexemf\\SP2IMA32.DLL"
            "\xBB. Feche os programas ZEQ-Software e volte a iniciar a instala\xE7\xE3o.");

  DiskRun closed(next.os.disk, cd);
  closed.os.disk.open_elsewhere.clear();
  EXPECT_TRUE(closed.recover());
  EXPECT_EQ(closed.os.disk.state(), machine_with_earlier_installation(cd).state());
}

// A journal in the installer's folder names only the installer's places; one that names
// anything else is not acted on.
TEST(AllOrNothingRecovery, AJournalNamingAnythingOutsideTheInstallersPlacesMovesNothing) {
  Release cd("release 2");
  using Kind = JournalRecord::Kind;
  const JournalRecord header{Kind::header, Unit::runtime, "ZEQINST 2", "", true};
  const JournalRecord destination{Kind::destination, Unit::component, "c:\\usr\\zeq", "", false};
  const struct {
    const char* what;
    JournalRecord record;
  } forged[] = {
      {"a new file in the system folder",
       {Kind::new_file, Unit::runtime, "C:\\WINDOWS\\system32\\msvcrt.dll", "", false}},
      {"a file kept aside elsewhere",
       {Kind::kept_aside, Unit::runtime, "c:\\outro\\dados.dat", "c:\\zeqexemf\\x.~zq1", false}},
      {"a way out of the runtime folder",
       {Kind::new_file, Unit::runtime, "c:\\zeqexemf\\..\\outro\\dados.dat", "", false}},
      {"a name of the runtime folder put back over another",
       {Kind::kept_aside, Unit::runtime, "c:\\zeqexemf\\cobol.lbr", "c:\\outro\\cobol.lbr", false}},
      {"bytes for another file", {Kind::registry_bytes, Unit::component, "c:\\usr\\zeq\\ZEQPOS.INT", "x", true}},
      {"a stream", {Kind::new_file, Unit::component, "c:\\usr\\zeq\\prog1.int:hidden", "", false}},
      {"a folder beside the destination", {Kind::new_folder, Unit::component, "c:\\usr\\outro", "", false}},
  };
  for (const auto& [what, record] : forged) {
    SCOPED_TRACE(what);
    FakeDisk disk = machine_with_earlier_installation(cd);
    disk.put_file("c:\\outro\\dados.dat", "someone's");
    disk.put_file("c:\\zeqexemf\\x.~zq1", "planted");
    disk.put_folder("c:\\usr\\outro");
    disk.put_file(journal_name, encode_record(header, 0) + encode_record(destination, 1) + encode_record(record, 2));
    DiskRun next(disk, cd);
    EXPECT_FALSE(next.recover());
    EXPECT_EQ(next.os.disk.state(), disk.state());
    ASSERT_EQ(next.message_texts().size(), 1u);
    EXPECT_TRUE(next.message_texts()[0].starts_with("O registo da \xFAltima instala\xE7\xE3o nomeia \xAB"))
        << next.message_texts()[0];
  }
}

// The journal of the release before, at the root of C: where any user can write: said, never used.
TEST(AllOrNothingRecovery, TheJournalOfTheReleaseBeforeIsNeverActedOn) {
  Release cd("release 2");
  FakeDisk disk = machine_with_earlier_installation(cd);
  disk.put_file("c:\\zeqinst.jnl", "ZEQINST 1 naming c:\\zeqexemf\\cobol.lbr");
  DiskRun next(disk, cd);
  EXPECT_TRUE(next.recover());
  EXPECT_EQ(next.os.disk.state(), disk.state());
  ASSERT_EQ(next.message_texts().size(), 1u);
  EXPECT_TRUE(next.message_texts()[0].starts_with("Foi encontrado c:\\zeqinst.jnl, o registo de uma vers\xE3o anterior"));
}

// A program of the suite holds a library of the runtime folder loaded during an update: the
// library can be renamed aside but not removed. The update completes, the library kept aside
// goes when Windows starts next, and the next start says nothing.
TEST(AllOrNothingTidy, ALibraryInUseIsRemovedWhenWindowsStartsNextAndTheNextStartIsSilent) {
  Release cd("release 2");
  FakeDisk before = machine_with_earlier_installation(cd);
  before.open_elsewhere[FakeDisk::key("c:\\zeqexemf\\SP2IMA32.DLL")] = FakeDisk::Sharing::image;
  DiskRun clean(machine_with_earlier_installation(cd), cd);
  ASSERT_EQ(clean.install(), DiskRun::End::completed);

  DiskRun update(before, cd);
  ASSERT_EQ(update.install(), DiskRun::End::completed);
  EXPECT_FALSE(update.os.disk.exists(journal_name));
  ASSERT_EQ(update.os.disk.removals_at_restart.size(), 1u);
  const std::string aside = update.os.disk.removals_at_restart[0];
  EXPECT_TRUE(aside.starts_with("c:\\zeqexemf\\sp2ima32.dll.~zq")) << aside;
  ASSERT_TRUE(update.os.disk.contents(aside));
  EXPECT_EQ(*update.os.disk.contents(aside), "SP2IMA32.DLL release 1");

  DiskRun next(update.os.disk, cd);
  EXPECT_TRUE(next.recover());
  EXPECT_TRUE(next.message_texts().empty());
  next.os.disk.restart();
  EXPECT_EQ(next.os.disk.state(), clean.os.disk.state());
}

// When even that cannot be arranged, the journal of the completed installation stays and each
// next start tidies it without a word, and goes on.
TEST(AllOrNothingTidy, WhatCouldNotBeTidiedIsTidiedSilentlyByTheNextStart) {
  Release cd("release 2");
  FakeDisk before = machine_with_earlier_installation(cd);
  DiskRun clean(before, cd);
  ASSERT_EQ(clean.install(), DiskRun::End::completed);

  before.open_elsewhere[FakeDisk::key("c:\\zeqexemf\\SP2IMA32.DLL")] = FakeDisk::Sharing::image;
  DiskRun update(before, cd);
  update.os.restart_removals_refused = true;
  ASSERT_EQ(update.install(), DiskRun::End::completed);
  ASSERT_TRUE(update.os.disk.exists(journal_name));

  DiskRun still_in_use(update.os.disk, cd);
  still_in_use.os.restart_removals_refused = true;
  EXPECT_TRUE(still_in_use.recover());
  EXPECT_TRUE(still_in_use.message_texts().empty());
  EXPECT_TRUE(still_in_use.os.disk.exists(journal_name));

  DiskRun let_go(still_in_use.os.disk, cd);
  let_go.os.disk.open_elsewhere.clear();
  EXPECT_TRUE(let_go.recover());
  EXPECT_TRUE(let_go.message_texts().empty());
  EXPECT_EQ(let_go.os.disk.state(), clean.os.disk.state());
}

TEST(AllOrNothingCancel, ACancelAtTheFolderDialogLeavesTheDiskAsBeforeTheRun) {
  Release cd("release 2");
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update ? "update" : "new installation");
    const FakeDisk before = update ? machine_with_earlier_installation(cd) : bare_machine(cd);
    DiskRun run(before, cd);
    run.folder_dialog.answers = {std::nullopt};
    run.toolkit.clear_script();
    run.toolkit.script({ScriptedToolkit::reply('y')});
    EXPECT_EQ(run.install(), DiskRun::End::returned);
    EXPECT_EQ(run.os.disk.state(), before.state());
  }
}

// One installer at a time: a second one, started while the first holds the lock at any moment
// of its run, says so and stops before it reads or moves anything.
TEST(SingleInstallation, ASecondInstallerSaysAnInstallationIsRunningAndTouchesNothing) {
  Release cd("release 2");
  FakeDisk first = cut_off_update(cd);  // the state of the disk in the middle of the first run
  testing::Harness h;
  h.os.disk = first;
  h.os.another_installer = true;
  h.toolkit.script({ScriptedToolkit::reply('o')});
  EXPECT_EQ(h.run_installer(), 1048);
  EXPECT_EQ(h.journal, (testing::Lines{"keep own folder " + own_folder, "keep lock " + own_folder + "\\zeqinst.lck",
                                       "toolkit message box Instala\xE7\xE3o em Curso", "end run 1048"}));
  EXPECT_EQ(h.os.disk.state(), first.state());
}

// A journal that another program holds open sharing nothing is never recovered.
TEST(SingleInstallation, AJournalOpenElsewhereIsNeverRecovered) {
  Release cd("release 2");
  FakeDisk cut = cut_off_update(cd);
  cut.open_elsewhere[FakeDisk::key(journal_name)] = FakeDisk::Sharing::exclusive;
  DiskRun next(cut, cd);
  EXPECT_FALSE(next.recover());
  EXPECT_EQ(next.os.disk.state(), cut.state());
  ASSERT_EQ(next.message_texts().size(), 1u);
  EXPECT_TRUE(next.message_texts()[0].starts_with("J\xE1 est\xE1 a decorrer uma instala\xE7\xE3o"));
}

TEST(SingleInstallation, AnOwnFolderThatCannotBeUsedIsSaidBeforeAnythingIsTouched) {
  const struct {
    OperatingSystem::OwnFolder::State state;
    std::string text;
  } cases[] = {
      {OperatingSystem::OwnFolder::State::link,
       "A pasta \xAB" + own_folder + "\xBB do instalador \xE9 uma liga\xE7\xE3o para outro local."},
      {OperatingSystem::OwnFolder::State::not_a_folder,
       "O nome \xAB" + own_folder + "\xBB da pasta do instalador est\xE1 ocupado por um ficheiro."},
      {OperatingSystem::OwnFolder::State::unavailable,
       "N\xE3o foi poss\xEDvel criar a pasta \xAB" + own_folder + "\xBB do instalador."},
  };
  for (const auto& c : cases) {
    testing::Harness h;
    h.os.own_folder_fault = c.state;
    h.toolkit.script({ScriptedToolkit::reply('o')});
    h.run_installer();
    const testing::Lines expected = {"keep own folder " + own_folder,
                                     "toolkit message box ZEQ-Software      Erro de Instala\xE7\xE3o", "end run 1048"};
    EXPECT_EQ(h.journal, expected);
    ASSERT_EQ(h.toolkit.message_blocks.size(), 1u);
    const auto& block = h.toolkit.message_blocks[0];
    const std::string text(block.begin() + MessageBlock::text_offset,
                           block.begin() + MessageBlock::text_offset + MessageBlock::text_width);
    EXPECT_TRUE(text.starts_with(c.text)) << text;
    EXPECT_FALSE(h.os.lock_held);
  }
}

// The journal's and the lock's names taken by folders: said, and nothing is touched.
TEST(SingleInstallation, NamesOfTheOwnFolderTakenByFoldersAreSaid) {
  Release cd("release 2");
  const struct {
    std::string folder;
    std::string text;
  } cases[] = {
      {journal_name, "O registo da \xFAltima instala\xE7\xE3o (\xAB" + journal_name + "\xBB) n\xE3o pode ser lido."},
      {own_folder + "\\zeqinst.lck",
       "N\xE3o foi poss\xEDvel abrir o ficheiro \xAB" + own_folder + "\\zeqinst.lck\xBB do instalador."},
  };
  for (const auto& c : cases) {
    FakeDisk disk = machine_with_earlier_installation(cd);
    disk.put_folder(c.folder);
    DiskRun next(disk, cd);
    EXPECT_FALSE(next.recover());
    EXPECT_EQ(next.os.disk.state(), disk.state());
    ASSERT_EQ(next.message_texts().size(), 1u);
    EXPECT_TRUE(next.message_texts()[0].starts_with(c.text)) << next.message_texts()[0];
  }
}

// A journal read back: its whole records in sequence; a tail that holds no whole record is torn
// and cut, whatever it holds; damage with a whole record behind it makes it unreadable.
TEST(InstallJournal, IsReadUpToItsLastWholeRecordAndNothingElseReadsAsARecord) {
  JournalRecord header;
  header.name = "ZEQINST 2";
  JournalRecord aside{JournalRecord::Kind::kept_aside, Unit::runtime, "c:\\a.dll", "c:\\a.dll.~zq1", false};
  JournalRecord registry{JournalRecord::Kind::registry_bytes, Unit::component, "c:/zeqexemf/zeqinst.dir",
                         std::string("06.400\0x\r\n", 10), true};
  const std::vector<JournalRecord> all = {header, aside, registry};
  std::string bytes;
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < all.size(); ++i) {
    bytes += encode_record(all[i], static_cast<std::uint32_t>(i));
    ends.push_back(bytes.size());
  }
  auto read = [](const std::string& b) { return decode_journal({FileContents::State::read, b}); };
  // Cut at every byte.
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    JournalReading reading = read(bytes.substr(0, length));
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= length) ++whole;
    ASSERT_EQ(reading.state, JournalReading::State::read) << length;
    ASSERT_EQ(reading.records, std::vector<JournalRecord>(all.begin(), all.begin() + static_cast<long>(whole)))
        << length;
  }
  // Zeros, the mark's first byte, and stray bytes of every length up to two records' worth
  // behind the last whole record (or in place of the first): never a record, always cut.
  for (const std::size_t keep : {std::size_t(0), ends[0], bytes.size()}) {
    const std::size_t whole = keep == 0 ? 0 : keep == ends[0] ? 1 : 3;
    for (std::size_t length = 1; length <= 2 * bytes.size(); ++length) {
      std::string stray;
      for (std::size_t i = 0; i < length; ++i) stray += static_cast<char>((i * 131 + 7) % 251);
      for (const std::string& tail : {std::string(length, '\0'), std::string(length, '\xD5'), stray}) {
        JournalReading reading = read(bytes.substr(0, keep) + tail);
        ASSERT_EQ(reading.state, JournalReading::State::read) << keep << " + " << length;
        ASSERT_EQ(reading.records.size(), whole) << keep << " + " << length;
        ASSERT_EQ(reading.torn_tail, length);
      }
    }
  }
  // A record of length 0 whose check matches is no record.
  std::string empty_record("\xD5ZQ\x1B\0\0\0\0\0\0\0\0\0\0\0\0", 16);
  EXPECT_EQ(read(empty_record).records.size(), 0u);

  std::string damaged_middle = bytes;
  damaged_middle[ends[0] + 14] ^= 1;
  EXPECT_EQ(read(damaged_middle).state, JournalReading::State::unreadable);
  std::string torn_last = bytes;
  torn_last[ends[1] + 14] ^= 1;
  EXPECT_EQ(read(torn_last).records.size(), 2u);
  // Out of sequence: a record repeated, or one missing.
  EXPECT_EQ(read(bytes.substr(0, ends[1]) + bytes.substr(ends[0], ends[1] - ends[0])).state,
            JournalReading::State::unreadable);
  EXPECT_EQ(read(bytes.substr(0, ends[0]) + bytes.substr(ends[1])).state, JournalReading::State::unreadable);
  EXPECT_EQ(read(encode_record(aside, 0) + encode_record(header, 1)).state, JournalReading::State::unreadable);
  JournalRecord old_header = header;
  old_header.name = "ZEQINST 1";
  EXPECT_EQ(read(encode_record(old_header, 0) + encode_record(aside, 1)).state, JournalReading::State::unreadable);
  EXPECT_EQ(decode_journal({FileContents::State::unreadable, {}}).state, JournalReading::State::unreadable);
  EXPECT_EQ(decode_journal({FileContents::State::busy, {}}).state, JournalReading::State::busy);
  EXPECT_EQ(decode_journal({FileContents::State::absent, {}}).state, JournalReading::State::absent);
}

}  // namespace
}  // namespace zeq
