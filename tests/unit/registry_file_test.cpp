/*
 * Runs the recording of an installation and the search for a previous one against two registry
 * files, one for each runtime, kept by a test host. A test puts records into the files, fills in
 * the choices, calls the procedure and compares the complete contents, the log of file opens and
 * the state left in the run. Records are 80 bytes: 6 of version, 69 of folder, 3 for the pos mark
 * and a line end. The current registry file and the destination folder stay in the run between
 * calls, so the order of calls within a test matters.
 */
#include "registry/registry_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/registry_harness.h"

namespace zeq {
namespace {


class RegistryFile : public testing::OverHostRegistry {
 protected:
  std::string suffix() { return std::string(registry_suffix(run().registry)); }
  std::string destination() { return run().destination_folder.str(); }
  // A missing file gives "(none)", which keeps it apart from a file that exists but is empty.
  std::string contents(const char* name) { return files().contents(name).value_or("(none)"); }
  // The runtime folders exist once the install procedure has created them.
  void make_runtime_folders() {
    std::filesystem::create_directories(files().path_of("c:/zeqexemf"));
    std::filesystem::create_directories(files().path_of("c:/zeqexerm"));
  }
  // The version is fixed at 640 and the digit is its last place: "640" with digit "2" is recorded
  // as 06.402.
  void choose(const char* runtime, const char* component, const char* folder, const char* digit = "0") {
    run().choices.runtime.assign(runtime);
    run().choices.component.assign(component);
    run().choices.version.assign("640");
    run().choices.country_digit.assign(digit);
    run().destination_folder.assign(folder);
  }
};

TEST_F(RegistryFile, WorkedExampleRecordsTheFolderAndBlanksItsEntriesOfTheOtherRuntime) {
  make_runtime_folders();
  files().put(rm_file, registry_line("06.400", "c:\\usr\\zeq", "pos") + registry_line("06.401", "c:\\outra") +
                           registry_line("06.402", "c:\\usr\\zeq"));
  choose("mf", "pos", "c:\\usr\\zeq");
  register_installation(run());

  EXPECT_EQ(contents(mf_file), "06.400c:\\usr\\zeq" + std::string(59, ' ') + "pos\r\n");
  EXPECT_EQ(contents(rm_file), std::string(78, ' ') + "\r\n" + registry_line("06.401", "c:\\outra") +
                                   std::string(78, ' ') + "\r\n");
  // Registering finishes on the other runtime's file, and the run keeps that file as its current
  // one.
  EXPECT_EQ(suffix(), "rm");
  // The missing mf file answers 35 to the first open, is created by an output open and then
  // extended with the record. Only after that is the rm file opened to blank its entries.
  const std::vector<std::string> opens = {
      "input_output c:/zeqexemf/zeqinst.dir 35", "output c:/zeqexemf/zeqinst.dir 00",
      "extend c:/zeqexemf/zeqinst.dir 00", "input_output c:/zeqexerm/zeqinst.dir 00"};
  EXPECT_EQ(files().opens, opens);
}

TEST_F(RegistryFile, WithoutAnyFileNothingIsFoundAndBothFilesAreTried) {
  find_previous_installation(run());
  EXPECT_TRUE(run().destination_folder.is_blank());
  EXPECT_EQ(suffix(), "rm");
  const std::vector<std::string> opens = {"input c:/zeqexemf/zeqinst.dir 35", "input c:/zeqexerm/zeqinst.dir 35"};
  EXPECT_EQ(files().opens, opens);
}

// Passed over in turn are version 06.398, a blank record, letters in the version and a blank in
// place of its first digit. 06.399 is the first to be taken, and the later 06.400 is not
// considered.
TEST_F(RegistryFile, TheFirstUsableEntryOfTheMfFileIsFoundAndTheRmFileLeftAlone) {
  files().put(mf_file, registry_line("06.398", "c:\\velha") + blank_registry_line() +
                           registry_line("AB.400", "c:\\lixo") + registry_line(" 6.400", "c:\\lixo2") +
                           registry_line("06.399", "c:\\usr\\zeq") + registry_line("06.400", "c:\\outra"));
  files().put(rm_file, registry_line("06.400", "c:\\rm"));
  find_previous_installation(run());
  EXPECT_EQ(destination(), padded80("c:\\usr\\zeq"));
  EXPECT_EQ(suffix(), "mf");
  EXPECT_EQ(files().opens, std::vector<std::string>{"input c:/zeqexemf/zeqinst.dir 00"});
}

// When the mf file gives nothing, the same selection applies to the rm file: 06.398 is passed over
// there too and 06.402 taken.
TEST_F(RegistryFile, AnMfFileWithoutUsableEntryLeadsToTheRmFile) {
  files().put(mf_file, registry_line("06.393", "c:\\velha") + blank_registry_line());
  files().put(rm_file, registry_line("06.398", "c:\\x") + registry_line("06.402", "c:\\usr\\rm", "pos"));
  find_previous_installation(run());
  EXPECT_EQ(destination(), padded80("c:\\usr\\rm"));
  EXPECT_EQ(suffix(), "rm");
}

TEST_F(RegistryFile, AShortLastRecordCountsAsAFailedRead) {
  // The usable text in the incomplete tail is never taken.
  files().put(mf_file, registry_line("06.300", "c:\\velha") + registry_line("06.400", "c:\\cortada").substr(0, 50));
  find_previous_installation(run());
  EXPECT_TRUE(run().destination_folder.is_blank());

  files().put(rm_file, registry_line("06.401", "c:\\rm"));
  find_previous_installation(run());  // the suffix is already "rm": only that file is read
  EXPECT_EQ(destination(), padded80("c:\\rm"));
}

// An entry is identified by folder and pos mark together, not by version, so the new version
// replaces the old one in the same record.
TEST_F(RegistryFile, RegisteringAgainRewritesTheEntryInPlace) {
  make_runtime_folders();
  std::string other = registry_line("06.400", "c:\\outra", "pos");
  files().put(mf_file, other + registry_line("06.400", "c:\\usr\\zeq", "pos") + registry_line("06.400", "c:\\usr\\zeq"));
  choose("mf", "pos", "c:\\usr\\zeq", "2");
  register_installation(run());
  EXPECT_EQ(contents(mf_file), other + registry_line("06.402", "c:\\usr\\zeq", "pos") + registry_line("06.400", "c:\\usr\\zeq"));

  // The other pos mark is another entry for the same folder.
  choose("mf", "apl", "c:\\usr\\zeq", "1");
  register_installation(run());
  EXPECT_EQ(contents(mf_file), other + registry_line("06.402", "c:\\usr\\zeq", "pos") + registry_line("06.401", "c:\\usr\\zeq"));
  choose("mf", "apl", "c:\\nova", "1");
  register_installation(run());
  EXPECT_EQ(contents(mf_file).size(), 4u * 80u);
  // A folder not yet listed goes to the end: after three records of 80 bytes the new one starts at
  // 240.
  EXPECT_EQ(contents(mf_file).substr(240), registry_line("06.401", "c:\\nova"));
}

// The record has room for 69 characters of folder, so the stored text is one short of the 70
// chosen and the comparison fails. Two registrations therefore leave two equal records.
TEST_F(RegistryFile, AFolderOf70CharactersNeverMatchesAndIsAppendedEachTime) {
  make_runtime_folders();
  std::string folder = "c:\\" + std::string(67, 'p');
  choose("rm", "pos", folder.c_str());
  register_installation(run());
  register_installation(run());
  std::string line = registry_line("06.400", folder.substr(0, 69), "pos");
  EXPECT_EQ(contents(rm_file), line + line);
}

TEST_F(RegistryFile, AFolderMovedToTheOtherRuntimeIsBlankedThereAndBlankEntriesAreNotReused) {
  make_runtime_folders();
  files().put(mf_file, registry_line("06.400", "c:\\f", "pos") + registry_line("06.400", "c:\\f") +
                           registry_line("06.400", "c:\\g"));
  choose("rm", "pos", "c:\\f");
  register_installation(run());
  EXPECT_EQ(contents(mf_file), blank_registry_line() + blank_registry_line() + registry_line("06.400", "c:\\g"));
  EXPECT_EQ(contents(rm_file), registry_line("06.400", "c:\\f", "pos"));
  EXPECT_EQ(suffix(), "mf");

  // Going back to mf appends a fourth record although two blank ones are free, and now the entry
  // in the rm file is blanked.
  choose("mf", "pos", "c:\\f");
  register_installation(run());
  EXPECT_EQ(contents(mf_file), blank_registry_line() + blank_registry_line() + registry_line("06.400", "c:\\g") +
                                   registry_line("06.400", "c:\\f", "pos"));
  EXPECT_EQ(contents(rm_file), blank_registry_line());
}

// A tail shorter than a record is what an append cut short leaves. A rewrite leaves it where it
// is; the next record appended takes its place, so that the file is whole records again, the new
// entry is read and no entry is made of the tail and the record behind it.
TEST_F(RegistryFile, AnAppendCutShortIsReplacedByTheNextRecordAppended) {
  make_runtime_folders();
  const std::string whole = registry_line("06.400", "c:\\usr\\zeq", "pos");
  const std::string cut = registry_line("06.400", "c:\\meio", "pos");
  // The lengths run from a single byte to one byte short of a record, the two limits of an
  // incomplete tail.
  for (std::size_t length : {1u, 13u, 79u}) {
    SCOPED_TRACE("a tail of " + std::to_string(length));
    const std::string tail = cut.substr(0, length);
    files().put(mf_file, whole + tail);
    choose("mf", "pos", "c:\\usr\\zeq", "1");
    register_installation(run());
    EXPECT_EQ(contents(mf_file), registry_line("06.401", "c:\\usr\\zeq", "pos") + tail);

    // This folder and mark are not listed yet, so a record is appended. It starts at offset 80,
    // where the tail began, and not behind the tail.
    choose("mf", "apl", "c:\\nova");
    register_installation(run());
    EXPECT_EQ(contents(mf_file), registry_line("06.401", "c:\\usr\\zeq", "pos") + registry_line("06.400", "c:\\nova"));
    choose("mf", "pos", "c:\\outra");
    register_installation(run());
    EXPECT_EQ(contents(mf_file), registry_line("06.401", "c:\\usr\\zeq", "pos") + registry_line("06.400", "c:\\nova") +
                                     registry_line("06.400", "c:\\outra", "pos"));
  }
}

TEST_F(RegistryFile, AReadOnlyFileRecordsNothingAndBreaksNothing) {
  make_runtime_folders();
  std::string mf = registry_line("06.400", "c:\\outra", "pos");
  std::string rm = registry_line("06.400", "c:\\usr\\zeq", "pos");
  files().put(mf_file, mf);
  files().put(rm_file, rm);
  files().make_read_only(mf_file);
  files().make_read_only(rm_file);
  choose("mf", "pos", "c:\\usr\\zeq");
  register_installation(run());
  EXPECT_EQ(contents(mf_file), mf);
  EXPECT_EQ(contents(rm_file), rm);
  // An output open would start the file afresh and lose its entries, so a refused update must not
  // lead to one. The search is anchored at position 0, which keeps "input_output" from matching.
  for (const std::string& open : files().opens) EXPECT_EQ(open.rfind("output ", 0), std::string::npos) << open;

  // It can still be read.
  find_previous_installation(run());
  // This folder stands in the rm file; a search that took the entry of the mf file would have
  // given c:\outra.
  EXPECT_EQ(destination(), padded80("c:\\usr\\zeq"));
}

// The file cannot be created without its folder, yet the procedure carries on and still moves to
// the other runtime's file.
TEST_F(RegistryFile, WithoutTheRuntimeFolderNothingIsRecorded) {
  choose("rm", "apl", "c:\\usr\\zeq");
  register_installation(run());
  EXPECT_FALSE(files().contents(rm_file));
  EXPECT_EQ(suffix(), "mf");
}

}  // namespace
}  // namespace zeq
