// The places an installation writes into, as a standard user of the PC may have turned them: a
// link, or a folder of another user, on the way to any of them refuses the installation before
// its first write there and leaves the disk as it was; the folders the installer makes get their
// access list.
#include "engine/trusted_places.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/install_procedure.h"
#include "engine/install_units.h"
#include "engine/kept_steps.h"
#include "support/engine_run.h"

namespace zeq {
namespace {

using testing::EngineRun;
using testing::FakeDisk;
using testing::ScriptedToolkit;
using testing::without_registry;
using Lines = std::vector<std::string>;

const std::string error_box = "toolkit message box ZEQ-Software      Erro de Instala\xE7\xE3o";
const Lines windows_closed_and_end = {"toolkit select window PSETLNG", "toolkit close window",
                                      "toolkit select window PSETUP", "toolkit close window",
                                      "toolkit toolkit end"};

std::string link_text(const std::string& folder, const std::string& outcome) {
  return "A pasta \xAB" + folder + "\xBB \xE9 uma liga\xE7\xE3o para outro local. " + outcome + " Remova-a e volte a instalar.";
}
std::string owner_text(const std::string& folder) {
  return "A pasta \xAB" + folder + "\xBB pertence a outro utilizador. Nada foi instalado. "
         "Remova-a e volte a instalar.";
}
std::string unresolved_text(const std::string& folder) {
  return "N\xE3o foi poss\xEDvel verificar a pasta \xAB" + folder + "\xBB. Nada foi instalado. Verifique-a e volte a instalar.";
}
const std::string nothing_installed = "Nada foi instalado.";

std::string last_message(const EngineRun& e) {
  const auto& block = e.h.toolkit.message_blocks.back();
  std::string text(reinterpret_cast<const char*>(block.data()) + MessageBlock::text_offset, MessageBlock::text_width);
  return text.substr(0, text.find('\0'));
}

// The typical point-of-sale installation for Portugal with "mf", into c:\usr\zeq, over whatever
// the disk has been given.
void new_point_of_sale(EngineRun& e, const std::function<void(FakeDisk&)>& plant) {
  e.start_from("D:\\AUTORUN\\BIN", "D:\\autorun\\bin\\setup.exe");
  e.choose("pos", "mf", "portugal", "0", "640", "in@");
  e.open_windows({Panel::installed_versions, Panel::language_runtime});
  e.h.folder_dialog.answers = {"c:\\usr\\zeq"};
  e.h.toolkit.script({ScriptedToolkit::reply('\0'), ScriptedToolkit::reply('\0')});
  e.os.disk.put_folder("C:\\WINDOWS\\zeqinst");  // the installer's own folder, made at start-up
  e.os.disk.put_folder("c:\\vitima");
  e.os.disk.put_file("c:\\vitima\\rodez.bat", "the victim's own");
  plant(e.os.disk);
}

// A place turned, what the check examines up to it, and what the user is told.
struct Planting {
  const char* name;
  std::function<void(FakeDisk&)> plant;
  Lines examined;
  std::string text;
};

// The examinations, then the refusal and the run's end with every window closed.
Lines examined_then_refused(const Planting& c) {
  Lines expected = c.examined;
  expected.push_back(error_box);
  expected.insert(expected.end(), windows_closed_and_end.begin(), windows_closed_and_end.end());
  expected.push_back("end run 1016");
  return expected;
}

// Before the runtime's first write: the runtime folders (each the folder of a registry file),
// the system folder, and the journal's own folder once the start-up has found it.
TEST(TrustedPlaces, ARuntimePlaceTurnedRefusesBeforeTheFirstWrite) {
  const Planting cases[] = {
      {"the runtime folder a link to another folder",
       [](FakeDisk& d) { d.plant_link("c:\\zeqexemf", "c:\\vitima"); },
       {"examine c:\\", "examine c:\\zeqexemf"},
       link_text("c:\\zeqexemf", nothing_installed)},
      {"the other runtime's folder, which holds its registry file, made by a clerk",
       [](FakeDisk& d) {
         d.put_folder("c:\\zeqexerm");
         d.owners[FakeDisk::key("c:\\zeqexerm")] = OwnerKind::someone_else;
       },
       {"examine c:\\", "examine c:\\zeqexemf", "examine c:\\zeqexerm"},
       owner_text("c:\\zeqexerm")},
      {"the system folder a link",
       [](FakeDisk& d) { d.plant_link("C:\\WINDOWS\\system32", "c:\\vitima"); },
       {"examine c:\\", "examine c:\\zeqexemf", "examine c:\\zeqexerm", "examine C:\\WINDOWS",
        "examine C:\\WINDOWS\\system32"},
       link_text("C:\\WINDOWS\\system32", nothing_installed)},
      {"the drive's root that cannot be examined",
       [](FakeDisk& d) { d.unexaminable.push_back(FakeDisk::key("c:\\")); },
       {"examine c:\\"},
       unresolved_text("c:\\")},
  };
  for (const Planting& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun e;
    new_point_of_sale(e, c.plant);
    const auto before = e.os.disk.state();

    EXPECT_EQ(e.install(), 1000 + toolkit_op::toolkit_end);

    EXPECT_EQ(e.h.journal, examined_then_refused(c));  // not even the journal of the installation
    EXPECT_EQ(e.os.disk.changes_made, 0u);
    EXPECT_EQ(e.os.disk.state(), before);
    EXPECT_EQ(last_message(e), c.text);
  }
}

// The destination and the folders above it, once chosen and before the component's first write:
// what the runtime did is undone, no registry file is touched, nothing is written through.
TEST(TrustedPlaces, ADestinationTurnedRefusesBeforeTheComponentAndUndoesTheRuntime) {
  const Planting cases[] = {
      {"c:\\usr a link", [](FakeDisk& d) { d.plant_link("c:\\usr", "c:\\vitima"); },
       {"examine c:\\", "examine c:\\usr"}, link_text("c:\\usr", nothing_installed)},
      {"c:\\usr\\zeq a link to a folder with its own rodez.bat",
       [](FakeDisk& d) {
         d.put_folder("c:\\usr");
         d.plant_link("c:\\usr\\zeq", "c:\\vitima");
       },
       {"examine c:\\", "examine c:\\usr", "examine c:\\usr\\zeq"}, link_text("c:\\usr\\zeq", nothing_installed)},
      {"c:\\usr made by a clerk",
       [](FakeDisk& d) {
         d.put_folder("c:\\usr");
         d.owners[FakeDisk::key("c:\\usr")] = OwnerKind::someone_else;
       },
       {"examine c:\\", "examine c:\\usr"}, owner_text("c:\\usr")},
      {"c:\\usr\\zeq whose owner cannot be read",
       [](FakeDisk& d) {
         d.put_folder("c:\\usr\\zeq");
         d.owners[FakeDisk::key("c:\\usr\\zeq")] = OwnerKind::unknown;
       },
       {"examine c:\\", "examine c:\\usr", "examine c:\\usr\\zeq"}, unresolved_text("c:\\usr\\zeq")},
  };
  for (const Planting& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRun e;
    new_point_of_sale(e, c.plant);
    const auto before = e.os.disk.state();

    EXPECT_EQ(e.install(), 1000 + toolkit_op::toolkit_end);

    const Lines j = without_registry(e.journal());
    const auto dialog = std::find(j.begin(), j.end(), "folder dialog from c:\\usr\\zeq");
    ASSERT_NE(dialog, j.end());
    EXPECT_EQ(Lines(dialog + 1, j.end()), examined_then_refused(c));
    EXPECT_TRUE(testing::lines_of(e.h.journal, {"registry "}).empty());
    EXPECT_EQ(e.os.disk.state(), before);
    EXPECT_EQ(last_message(e), c.text);
  }
}

// Owners that may write where the installer writes: the system's own accounts, the account
// running the installer, and a volume that keeps no owners (where anyone may write anyway).
TEST(TrustedPlaces, FoldersOfTheSystemOrOfTheInstallingAccountAreTrusted) {
  for (OwnerKind owner : {OwnerKind::administrators, OwnerKind::system, OwnerKind::trusted_installer,
                          OwnerKind::running_account, OwnerKind::not_kept}) {
    SCOPED_TRACE(static_cast<int>(owner));
    EngineRun e;
    new_point_of_sale(e, [owner](FakeDisk& d) {
      for (const char* folder : {"c:\\zeqexemf", "c:\\usr", "c:\\usr\\zeq"}) {
        d.put_folder(folder);
        d.owners[FakeDisk::key(folder)] = owner;
      }
    });
    EXPECT_EQ(e.install(), 1000 + toolkit_op::message_box);
    EXPECT_EQ(e.h.unzip.extractions().size(), 10u);
  }
}

// A name as the user gives it is examined whole from its root; on a network share the owners
// and access lists are the server's, so only links count there.
TEST(TrustedPlaces, NamesAreExaminedWholeAndNetworkOwnersAreTheServers) {
  struct Case {
    const char* folder;
    std::function<void(FakeDisk&)> plant;
    Lines examined;
    bool refused;
  };
  const Case cases[] = {
      {"C:zeq\\loja", [](FakeDisk&) {}, {"examine C:\\", "examine C:\\zeq"}, false},
      // A drive's root is its volume: shown as a link (a drive mapped to a folder), it is not one.
      {"e:\\zeq", [](FakeDisk& d) { d.plant_link("e:\\", "c:\\vitima"); }, {"examine e:\\", "examine e:\\zeq"}, false},
      {"\\\\srv\\loja\\zeq",
       [](FakeDisk& d) {
         d.put_folder("\\\\srv\\loja\\zeq");
         d.owners[FakeDisk::key("\\\\srv\\loja\\zeq")] = OwnerKind::someone_else;
       },
       {"examine \\\\srv\\loja", "examine \\\\srv\\loja\\zeq"}, false},
      {"\\\\srv\\loja\\zeq", [](FakeDisk& d) { d.plant_link("\\\\srv\\loja\\zeq", "c:\\vitima"); },
       {"examine \\\\srv\\loja", "examine \\\\srv\\loja\\zeq"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EngineRun e;
    new_point_of_sale(e, c.plant);
    e.h.folder_dialog.answers = {c.folder};
    e.install();
    const Lines j = e.journal();
    auto at = std::find(j.begin(), j.end(), "folder dialog from c:\\usr\\zeq");
    ASSERT_NE(at, j.end());
    Lines examined;
    while (++at != j.end() && at->rfind("examine ", 0) == 0) examined.push_back(*at);
    EXPECT_EQ(examined, c.examined);
    EXPECT_EQ(e.h.unzip.extractions().size(), c.refused ? 2u : 10u);
  }
  // A folder made above a destination on a share gets no access list of this PC's.
  EngineRun e;
  new_point_of_sale(e, [](FakeDisk&) {});
  e.h.folder_dialog.answers = {"\\\\srv\\loja\\lojas\\zeq"};
  EXPECT_EQ(e.install(), 1000 + toolkit_op::message_box);
  EXPECT_TRUE(e.os.disk.is_folder("\\\\srv\\loja\\lojas"));
  EXPECT_EQ(testing::lines_of(e.journal(), {"protect "}), (Lines{"protect c:\\zeqexemf"}));
}

// The runtime folder, made now or by an earlier release (inheriting what the root gives every
// user), protected on its own; the folder made above the destination protected, handing on what
// the root hands down; the destination itself left as Windows makes it.
TEST(TrustedPlaces, TheFoldersTheInstallerMakesGetTheirAccessLists) {
  for (bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "over an earlier runtime folder" : "new");
    EngineRun e;
    new_point_of_sale(e, [earlier](FakeDisk& d) {
      if (earlier) d.put_folder("c:\\zeqexemf");
    });
    EXPECT_EQ(e.install(), 1000 + toolkit_op::message_box);
    EXPECT_EQ(e.os.disk.access_lists, (std::map<std::string, FolderAccess>{
                                          {"c:\\zeqexemf", FolderAccess::installer_only},
                                          {"c:\\usr", FolderAccess::above_destination},
                                      }));
    EXPECT_EQ(testing::lines_of(e.journal(), {"protect "}),
              (Lines{"protect c:\\zeqexemf", "protect above destination c:\\usr"}));
  }
}

// An access list that cannot be set ends the installation like any step that fails: undone,
// and said.
TEST(TrustedPlaces, AnAccessListThatCannotBeSetEndsTheInstallationUndone) {
  struct Case {
    std::size_t nth;
    std::string text;
  };
  const Case cases[] = {
      {1, "N\xE3o foi poss\xEDvel proteger a pasta c:\\zeqexemf. Nada desta instala\xE7\xE3o ficou no disco."},
      {2, "N\xE3o foi poss\xEDvel proteger a pasta c:\\usr. Nada desta instala\xE7\xE3o ficou no disco."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nth);
    EngineRun e;
    new_point_of_sale(e, [](FakeDisk&) {});
    const auto before = e.os.disk.state();
    e.os.disk.fail = FakeDisk::Fault{"protect", c.nth};
    EXPECT_EQ(e.install(), 1000 + toolkit_op::toolkit_end);
    EXPECT_EQ(last_message(e), c.text);
    EXPECT_EQ(e.os.disk.state(), before);
  }
}

// At the next start, a journal left by a run cut off is acted on only when every folder it would
// have the recovery touch is sound: here the installation's folder has become a link since.
TEST(TrustedPlaces, ARecoveryOverATurnedPlaceMovesNothing) {
  EngineRun e;
  FakeDisk& d = e.os.disk;
  d.put_folder("c:\\usr");
  d.plant_link("c:\\usr\\zeq", "c:\\vitima");
  JournalRecord header;
  header.name = "ZEQINST 2";
  header.existed = true;
  JournalRecord aside;
  aside.kind = JournalRecord::Kind::kept_aside;
  aside.unit = Unit::component;
  aside.name = "c:\\usr\\zeq\\rodez.bat";
  aside.other = "c:\\usr\\zeq\\rodez.bat.~zq1";
  e.run().units.place_journal(e.os.own_folder());
  d.put_file(e.run().units.journal(), encode_record(header, 0) + encode_record(aside, 1));
  d.put_file("c:\\usr\\zeq\\rodez.bat.~zq1", "kept aside");
  const auto before = d.state();
  e.h.toolkit.script({ScriptedToolkit::reply('\0')});

  EXPECT_EQ(e.h.until_end(recover_interrupted_installation), 1000 + toolkit_op::message_box);

  EXPECT_EQ(d.state(), before);  // the journal kept for a start where the folder is sound again
  // The journal's own folder first, then the folders the journal names.
  EXPECT_EQ(testing::lines_of(e.journal(), {"examine "}),
            (Lines{"examine C:\\", "examine C:\\WINDOWS", "examine C:\\WINDOWS\\zeqinst", "examine c:\\usr",
                   "examine c:\\usr\\zeq"}));
  EXPECT_EQ(last_message(e), link_text("c:\\usr\\zeq", "Nada foi reposto."));
}

}  // namespace
}  // namespace zeq
