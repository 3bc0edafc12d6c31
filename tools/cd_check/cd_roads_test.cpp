/*
 * Tests the roads that installer_roads() builds and the sentences the CD check prints for refused
 * archives. The road tests look a road up by name, sort its reads by kind with of_kind or bitmaps,
 * and compare them with paths written out here or built from the installer's tables. Files and
 * archives are compared as ordered lists, pictures as sets. The last two tests need no roads: they
 * pass hand-made outcomes and version digits to the functions of maker_words.h and compare the
 * exact text.
 */
#include "cd_roads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "maker_words.h"
#include "ui/choice_tables.h"
#include "zeq_version.h"

namespace zeq::cd_check {
namespace {

using Names = std::vector<std::string>;

// Builds the roads once, on the first call. The tests keep references into this vector, so it has
// to live as long as the program and must not be changed.
const std::vector<Road>& roads() {
  static const std::vector<Road> all = installer_roads();
  return all;
}

// Throws for an unknown name, so a misspelt road fails its test with that name instead of
// dereferencing end().
const Road& road(std::string_view name) {
  auto found = std::find_if(roads().begin(), roads().end(), [&](const Road& r) { return r.name == name; });
  if (found == roads().end()) throw std::runtime_error("no road " + std::string(name));
  return *found;
}

// Keeps the order of the reads and any repeats, so comparing the result also checks the sequence
// in which the installer reads.
Names of_kind(const Road& r, ReadKind kind) {
  Names names;
  for (const CdRead& read : r.reads) {
    if (read.kind == kind) names.push_back(read.path);
  }
  return names;
}

// Drops order and repeats: the tests ask which pictures a road shows, not when or how often.
// Spelling still counts, so CD_RM.bmp and cd_rm.bmp are two members.
std::set<std::string> bitmaps(const Road& r) {
  Names names = of_kind(r, ReadKind::bitmap);
  return {names.begin(), names.end()};
}

TEST(CdRoads, EveryComponentCountryAndRuntimeOfTheWizardAndEachUpdateFromTheList) {
  Names names;
  for (const Road& r : roads()) names.push_back(r.name);
  Names expected;
  // Every member the wizard offers, as its table holds them.
  for (const ComponentRow& component : components) {
    // A component without an edition has no country to combine with; its roads are the "run" ones
    // added after these loops.
    if (!component.has_edition) continue;
    for (const CountryRow& country : countries) {
      for (const RuntimeRow& runtime : runtimes) {
        std::string road = std::string(component.code) + " " + std::string(country.folder) + " " +
                           std::string(runtime.code);
        expected.push_back(road);
        // Each update follows its own installation directly: "pos portugal mf", then "update pos
        // portugal mf". The vectors are compared element by element, so this order is part of what
        // is tested.
        expected.push_back("update " + road);
      }
    }
  }
  // The runtime-only roads come last, one for each runtime, and have no update counterpart.
  for (const RuntimeRow& runtime : runtimes) expected.push_back("run " + std::string(runtime.code));
  EXPECT_EQ(names, expected);
}

// The typical road: a new point of sale for Portugal with the runtime mf, from a fresh machine.
TEST(CdRoads, TheTypicalRoadReadsWhatTheInstallerReadsInItsOrder) {
  const Road& typical = road("pos portugal mf");
  EXPECT_EQ(of_kind(typical, ReadKind::file),
            (Names{"autorun\\bin\\setup.exe", "autorun\\bin\\zeqsp2.cfg", "autorun\\bin\\zeqhjx.cfg",
                   "autorun\\bin\\comdlg32.ocx", "autorun\\bin\\mvzipunz.ocx", "autorun\\bin\\msvbvm50.dll",
                   "utils\\unzip.exe", "portugal\\mf\\640\\ZEQROT.TXT", "portugal\\mf\\640\\pos06400.doc",
                   "portugal\\mf\\640\\emp06400.doc"}));
  EXPECT_EQ(of_kind(typical, ReadKind::archive),
            (Names{"runtimes\\zeqexemf.ex@", "runtimes\\zeqexemf.co@", "portugal\\mf\\640\\pos640_1.in@",
                   "portugal\\mf\\640\\zeq640_2.in@", "portugal\\mf\\640\\zeq640_3.in@",
                   "portugal\\mf\\640\\emp06400.in@", "portugal\\mf\\640\\pos06400.i1@",
                   "portugal\\mf\\640\\fac06400.i1@", "portugal\\mf\\640\\fac06400.i2@",
                   "portugal\\mf\\640\\fac06400.i3@"}));
  // Every picture of the main window and of the wizard's windows, beside the toolkit's configuration.
  std::set<std::string> expected;
  for (std::string name : {"CD_ACTU", "CD_RM", "CD_POR", "PEQVER2", "PEQSAI3", "PEQOK", "PEQCAN", "CD_LOGO",
                           "CD_INST", "CDOPC_PO", "CDOPC_AP", "CDOPC_RU", "CD_SAIR", "CD_LOCA", "CD_ANG",
                           "CD_MOC", "CD_GUI", "CD_VR64X", "CD_LING", "CD_MF"}) {
    expected.insert("autorun\\bin\\" + name + ".bmp");
  }
  // Equality of the sets works both ways: a picture missing from the road fails, and so does one
  // the road reads beyond this list.
  EXPECT_EQ(bitmaps(typical), expected);
}

// The application of Moçambique with rm: four archives of type co@, the application's document.
TEST(CdRoads, TheApplicationWithRmReadsItsFourArchivesAndItsDocuments) {
  const Road& r = road("apl mocambiq rm");
  EXPECT_EQ(of_kind(r, ReadKind::archive),
            (Names{"runtimes\\zeqexerm.co@", "mocambiq\\rm\\640\\zeq640_1.co@", "mocambiq\\rm\\640\\zeq640_2.co@",
                   "mocambiq\\rm\\640\\zeq640_3.co@", "mocambiq\\rm\\640\\emp06402.co@"}));
  // Kept in a variable because the two iterators below must come from one vector; two calls of
  // of_kind would give iterators into different temporaries.
  Names files = of_kind(r, ReadKind::file);
  // Only the last three files are compared, the ones from the edition folder. The road must read
  // at least three files for end() - 3 to be valid.
  EXPECT_EQ(Names(files.end() - 3, files.end()),
            (Names{"mocambiq\\rm\\640\\ZEQROT.TXT", "mocambiq\\rm\\640\\zeq640.doc", "mocambiq\\rm\\640\\emp06402.doc"}));
}

TEST(CdRoads, TheRuntimeAloneReadsNoEdition) {
  const Road& r = road("run rm");
  EXPECT_EQ(of_kind(r, ReadKind::archive), Names{"runtimes\\zeqexerm.co@"});
  // On a road with an edition, its documents follow unzip.exe; here nothing may come after it.
  EXPECT_EQ(of_kind(r, ReadKind::file).back(), "utils\\unzip.exe");
  EXPECT_TRUE(bitmaps(r).count("autorun\\bin\\CDOPC_RU.bmp"));
}

// Taken over from the versions list, an installation reads the same CD files again, and the
// list's own pictures, which it names in lower case.
TEST(CdRoads, AnUpdateReadsWhatItsInstallationReadAndTheListsPictures) {
  for (std::string choices : {"pos guine mf", "apl angola rm"}) {
    const Road& installed = road(choices);
    const Road& update = road("update " + choices);
    // Both lists are compared in order; the streamed text tells which pair of roads differed.
    EXPECT_EQ(of_kind(update, ReadKind::archive), of_kind(installed, ReadKind::archive)) << choices;
    EXPECT_EQ(of_kind(update, ReadKind::file), of_kind(installed, ReadKind::file)) << choices;
  }
  std::set<std::string> list = bitmaps(road("update apl angola rm"));
  // The lookup is exact, so the wizard's upper-case CD_RM.bmp would not satisfy it.
  EXPECT_TRUE(list.count("autorun\\bin\\cd_rm.bmp"));
  EXPECT_TRUE(list.count("autorun\\bin\\cd_ang.bmp"));
  EXPECT_FALSE(list.count("autorun\\bin\\CDOPC_RU.bmp"));  // the wizard's windows never open
}

// The edition folder is the one the installer builds from the version it installs, the project's.
TEST(CdRoads, EachInstallationNamesItsEditionFolderOfTheInstallersVersion) {
  // Taken from the same macro the checker uses, so these expectations follow the project's
  // version, while the tests above spell out 640.
  const std::string version = ZEQ_VERSION_DIGITS;
  EXPECT_EQ(road("pos portugal mf").edition_folder, "portugal\\mf\\" + version);
  EXPECT_EQ(road("apl mocambiq rm").edition_folder, "mocambiq\\rm\\" + version);
  EXPECT_EQ(road("update pos guine mf").edition_folder, road("pos guine mf").edition_folder);
  // An empty folder marks a road without an edition; the checker skips such roads when it looks
  // for edition folders.
  EXPECT_EQ(road("run mf").edition_folder, "");
  for (const std::string& archive : of_kind(road("apl angola mf"), ReadKind::archive)) {
    // Runtime archives lie outside the edition folders, so only the others have to carry the
    // version.
    if (!archive.starts_with("runtimes\\")) {
      // The closing backslash makes the whole folder name match: with version 640, a folder named
      // 6401 would fail.
      EXPECT_TRUE(archive.starts_with("angola\\mf\\" + version + "\\")) << archive;
    }
  }
}

TEST(MakerWords, AnArchiveRefusalSaysWhatIsWrongWithWhichEntryAndWhatToDo) {
  struct Case {
    zip::Outcome outcome;
    std::string words;
  };
  // One case names a damaged entry, one has no entry because the fault concerns the archive
  // itself, and one has an entry refused for its name, which brings different advice.
  const Case cases[] = {
      {zip::failed(zip::FailureKind::archive_damaged, zip::Reason::crc_mismatch, "dados/artigos.txt"),
       "damaged archive: the data of entry dados/artigos.txt does not match its checksum (CRC-32); put a sound "
       "copy in its place (make the archive again, or copy it again from where it was made)"},
      {zip::failed(zip::FailureKind::archive_damaged, zip::Reason::no_end_record),
       "damaged archive: its index at the end is missing (it is cut short, or no zip archive); put a sound copy in "
       "its place (make the archive again, or copy it again from where it was made)"},
      {zip::failed(zip::FailureKind::entry_refused, zip::Reason::parent_folder, "../autoexec.bat"),
       "archive with an entry the installer will not write: entry ../autoexec.bat climbs out of the installation "
       "folder (\"..\"); make the archive again without that entry, or with a name Windows takes"},
  };
  // EXPECT_EQ does not stop the test, so one wrong sentence does not hide the others.
  for (const Case& c : cases) EXPECT_EQ(archive_refusal(c.outcome), c.words);
}

TEST(MakerWords, TheVersionAsTheMakerWritesIt) {
  // Only the first digit goes before the point, and a zero after it stays: "605" gives "6.05", not
  // "6.5".
  EXPECT_EQ(version_text("640"), "6.40");
  EXPECT_EQ(version_text("605"), "6.05");
}

}  // namespace
}  // namespace zeq::cd_check
