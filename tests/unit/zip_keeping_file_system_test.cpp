// The extractor's file system in setup.exe tells the installation before each change: a real
// extraction over the native file system, with a keeper that notes what it is told.
#include "platform/zip/keeping_file_system.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/zip/extraction.h"
#include "support/zip_builder.h"

namespace zeq::zip {
namespace {

using testing::read_bytes;
using testing::TemporaryFolder;
using testing::tree_of;
using testing::write_bytes;
using testing::ZipBuilder;

class NotingKeeper : public FileKeeper {
 public:
  std::optional<std::string> aside_name(std::string_view name, bool) override {
    std::lock_guard lock(mutex_);
    if (refuse_aside) return std::nullopt;
    std::string aside = std::string(name) + ".~zq" + std::to_string(++counter_);
    notes.push_back("aside " + std::string(name));
    return aside;
  }
  bool note_new_file(std::string_view name, bool) override {
    std::lock_guard lock(mutex_);
    notes.push_back("new file " + std::string(name));
    // What is noted must not be there yet: the note comes before the file.
    made_before_noted |= std::filesystem::exists(std::string(name));
    return true;
  }
  bool note_new_folder(std::string_view name) override {
    std::lock_guard lock(mutex_);
    notes.push_back("new folder " + std::string(name));
    made_before_noted |= std::filesystem::exists(std::string(name));
    return true;
  }
  std::string_view failure_note() const override { return {}; }
  bool flush() override {
    std::lock_guard lock(mutex_);
    notes.push_back("flush");
    return true;
  }

  std::vector<std::string> notes;
  bool refuse_aside = false;
  bool made_before_noted = false;

 private:
  std::mutex mutex_;
  int counter_ = 0;
};

struct Extraction {
  TemporaryFolder folder;
  std::string archive = (folder.path() / "a.zip").string();
  std::string target = (folder.path() / "loja").string();
  std::unique_ptr<FileSystem> native = make_native_file_system();
  KeepingFileSystem keeping{*native};
  NotingKeeper keeper;
  ExtractionObserver observer;

  Extraction() {
    write_bytes(archive, ZipBuilder().file("prog.int", "new program").file("dados/tabela.dat", "new table").build());
    std::filesystem::create_directories(target);
    write_bytes(target + "/prog.int", "earlier program");
    write_bytes(target + "/vendas.dat", "the shop's sales");
    keeping.keep_for(keeper);
  }
  Outcome run(unsigned threads) { return extract_archive(archive, target, keeping, observer, {threads}); }
};

TEST(KeepingFileSystem, TellsTheKeeperBeforeEachChangeAndKeepsTheReplacedFileAside) {
  for (unsigned threads : {1u, 4u}) {
    Extraction e;
    ASSERT_TRUE(e.run(threads).ok()) << threads;
    EXPECT_EQ(read_bytes(e.target + "/prog.int"), "new program");
    EXPECT_EQ(read_bytes(e.target + "/prog.int.~zq1"), "earlier program");
    EXPECT_EQ(read_bytes(e.target + "/vendas.dat"), "the shop's sales");
    EXPECT_FALSE(e.keeper.made_before_noted);
    const auto& notes = e.keeper.notes;
    auto noted = [&](const std::string& line) { return std::find(notes.begin(), notes.end(), line) != notes.end(); };
    EXPECT_TRUE(noted("aside " + e.target + "/prog.int"));
    EXPECT_TRUE(noted("new folder " + e.target + "/dados"));
    EXPECT_TRUE(noted("new file " + e.target + "/dados/tabela.dat"));
    EXPECT_FALSE(noted("new file " + e.target + "/prog.int"));
    // Each temporary noted too, and none left.
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const std::string& n) { return n.find("~zeq") != n.npos; }),
              2);
    EXPECT_EQ(tree_of(e.target), (std::vector<std::string>{"dados/", "dados/tabela.dat", "prog.int", "prog.int.~zq1",
                                                           "vendas.dat"}));
  }
}

TEST(KeepingFileSystem, AFileThatCannotBeNotedIsNotReplaced) {
  Extraction e;
  e.keeper.refuse_aside = true;
  EXPECT_FALSE(e.run(1).ok());
  EXPECT_EQ(read_bytes(e.target + "/prog.int"), "earlier program");
  EXPECT_EQ(read_bytes(e.target + "/vendas.dat"), "the shop's sales");
}

}  // namespace
}  // namespace zeq::zip
