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

// A machine with Windows, its shared controls already registered, and the CD in drive D.
FakeDisk bare_machine(const Release& cd) {
  FakeDisk disk;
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
FakeDisk machine_with_earlier_installation(const Release& cd) {
  FakeDisk disk = bare_machine(cd);
  disk.put_folder("c:\\zeqexemf");
  disk.put_folder("c:\\ZEQEXEmf");
  for (const char* name : {"SP2IMA32.DLL", "SP2TVW32.DLL", "SP2OCX32.DLL", "HJXIMA32.DLL", "HJXTVW32.DLL",
                           "HJXOCX32.DLL", "cobol.lbr", "msvcrt.dll", "unzip.exe", "msvbvm50.dll", "comdlg32.ocx",
                           "mvzipunz.ocx"}) {
    disk.put_file(std::string("c:\\zeqexemf\\") + name, std::string(name) + " release 1");
  }
  disk.put_folder("c:\\usr");
  disk.put_folder("c:\\usr\\zeq");
  disk.put_folder("c:\\usr\\zeq\\dados");
  for (const char* name : {"ZEQPOS.INT", "prog1.int", "prog2.int", "ZEQROT.TXT", "pos06400.doc", "emp06400.doc",
                           "dados\\tabela3.dat"}) {
    disk.put_file(std::string("c:\\usr\\zeq\\") + name, std::string(name) + " release 1");
  }
  disk.put_file("c:\\usr\\zeq\\vendas.dat", "the shop's sales");
  disk.put_file("c:\\usr\\zeq\\ZEQPOS.INT.~zq1", "the shop's own copy");
  disk.put_file("c:\\usr\\zeq\\dados\\clientes.dat", "the shop's customers");
  disk.put_file("c:/zeqexemf/zeqinst.dir", record("06.400", "c:\\usr\\zeq", "pos"));
  disk.put_folder("c:\\zeqexerm");
  disk.put_file("c:/zeqexerm/zeqinst.dir", record("06.400", "c:\\usr\\zeq", "   ") + record("06.400", "c:\\lojas", "   "));
  return disk;
}

// One run of the installer over a disk: the start-up from D:\AUTORUN\BIN, then the point-of-sale
// installation for Portugal with "mf" into c:\usr\zeq.
class DiskRun {
 public:
  DiskRun(const FakeDisk& disk, const Release& cd)
      : unzip(os.disk, journal), records(os.disk), run(Services{os, toolkit, folder_dialog, unzip, records}) {
    os.disk = disk;
    os.folder = "D:\\AUTORUN\\BIN";
    os.variables["windir"] = "C:\\WINDOWS";
    unzip.keeper = &run.units;
    for (const auto& [name, files] : cd.archives) unzip.archives[FakeDisk::key("D:\\" + name)] = files;
    toolkit.script({ScriptedToolkit::reply('o'), ScriptedToolkit::reply('o'), ScriptedToolkit::reply('o')});
    folder_dialog.answers = {std::string("c:\\usr\\zeq")};
  }

  enum class End { completed, failed, cut_off };

  End install() {
    try {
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
    return End::completed;
  }

  // The next start: what it finds of the run before.
  void recover() {
    try {
      recover_interrupted_installation(run);
    } catch (const RunEnded&) {
    }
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
        // still loaded, say) stays for the next start to tidy, with the journal that names it.
        ASSERT_EQ(operation, "remove");
        ASSERT_EQ(decode_journal(attempt.os.read_file(journal_name)).records.back().kind,
                  JournalRecord::Kind::completed);
        DiskRun next(attempt.os.disk, r.cd);
        next.os.disk.fail.reset();
        next.recover();
        EXPECT_TRUE(next.message_texts().empty());
        state = next.os.disk.state();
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

// The run cut off after each change in turn; the next start puts the earlier state back (or
// tidies a complete installation), and an installation started then completes as usual.
TEST_P(AllOrNothing, ARunCutOffAfterAnyChangeIsPutBackByTheNextStart) {
  const Road r = road();
  const auto [after, clean_disk] = complete_installation(r);
  const DiskState before = r.before.state();
  for (std::size_t n = 0; n < clean_disk.changes_made; ++n) {
    SCOPED_TRACE(r.name + std::string(": cut off after change ") + std::to_string(n));
    DiskRun cut(r.before, r.cd);
    cut.os.disk.cut_after = n;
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

TEST(AllOrNothingRecovery, AnUnreadableJournalIsReportedAndNothingIsMoved) {
  Release cd("release 2");
  DiskRun cut(machine_with_earlier_installation(cd), cd);
  cut.os.disk.cut_after = 40;
  ASSERT_EQ(cut.install(), DiskRun::End::cut_off);
  std::string journal = *cut.os.disk.contents(journal_name);
  journal[30] = static_cast<char>(journal[30] ^ 0x55);  // inside a record with others behind it
  cut.os.disk.put_file(journal_name, journal);

  DiskRun next(cut.os.disk, cd);
  next.os.disk.cut_after.reset();
  const DiskState found = next.os.disk.state();
  next.recover();
  EXPECT_EQ(next.os.disk.state(), found);
  ASSERT_EQ(next.message_texts().size(), 1u);
  EXPECT_NE(next.message_texts()[0].find("n\xE3o pode ser lido. Nada foi alterado."), std::string::npos);
}

// A journal read back: whole records up to one cut short; a damaged record with others behind
// it, or a journal without its header, cannot be read.
TEST(InstallJournal, IsReadUpToItsLastWholeRecord) {
  JournalRecord header;
  header.name = "ZEQINST 1";
  JournalRecord aside{JournalRecord::Kind::kept_aside, Unit::runtime, "c:\\a.dll", "c:\\a.dll.~zq1", false};
  JournalRecord registry{JournalRecord::Kind::registry_bytes, Unit::component, "c:/zeqexemf/zeqinst.dir",
                         std::string("06.400\0x\r\n", 10), true};
  const std::vector<JournalRecord> all = {header, aside, registry};
  std::string bytes;
  std::vector<std::size_t> ends;
  for (const auto& r : all) {
    bytes += encode_record(r);
    ends.push_back(bytes.size());
  }
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    JournalReading reading = decode_journal({FileContents::State::read, bytes.substr(0, length)});
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= length) ++whole;
    ASSERT_EQ(reading.state, JournalReading::State::read) << length;
    ASSERT_EQ(reading.records, std::vector<JournalRecord>(all.begin(), all.begin() + static_cast<long>(whole)))
        << length;
  }

  std::string damaged_middle = bytes;
  damaged_middle[ends[0] + 6] ^= 1;
  EXPECT_EQ(decode_journal({FileContents::State::read, damaged_middle}).state, JournalReading::State::unreadable);
  std::string torn_last = bytes;
  torn_last[ends[1] + 6] ^= 1;
  EXPECT_EQ(decode_journal({FileContents::State::read, torn_last}).records.size(), 2u);
  EXPECT_EQ(decode_journal({FileContents::State::read, encode_record(aside) + encode_record(header)}).state,
            JournalReading::State::unreadable);
  EXPECT_EQ(decode_journal({FileContents::State::unreadable, {}}).state, JournalReading::State::unreadable);
  EXPECT_EQ(decode_journal({FileContents::State::absent, {}}).state, JournalReading::State::absent);
}

}  // namespace
}  // namespace zeq
