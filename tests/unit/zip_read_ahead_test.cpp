// The archives of an installation read ahead of their extraction: real extractions one after the
// other over the native file system, with every read of the archives recorded.
#include "platform/zip/read_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/zip/extraction.h"
#include "support/zip_tests.h"

namespace zeq::zip {
namespace {

// Each read of an archive: which, where, and whether the extraction's own thread made it.
struct Read {
  std::string path;
  std::uint64_t offset;
  bool by_extraction;
};

class RecordingFileSystem : public testing::PassThroughFileSystem {
 public:
  class File : public ReadableFile {
   public:
    File(RecordingFileSystem& owner, std::string path, std::unique_ptr<ReadableFile> inner)
        : owner_(owner), path_(std::move(path)), inner_(std::move(inner)) {}
    std::uint64_t size() const override { return inner_->size(); }
    FsResult read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) override {
      const bool by_extraction = std::this_thread::get_id() == owner_.extraction_thread;
      {
        std::lock_guard lock(owner_.mutex);
        owner_.reads.push_back({path_, offset, by_extraction});
        if (owner_.watched) owner_.most_held = std::max(owner_.most_held, owner_.watched->held_bytes());
      }
      if (!by_extraction && owner_.fail_read_ahead) return {FsStatus::failed, "the drive gave up"};
      return inner_->read_at(offset, buffer, got);
    }

   private:
    RecordingFileSystem& owner_;
    std::string path_;
    std::unique_ptr<ReadableFile> inner_;
  };

  FsResult open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    std::unique_ptr<ReadableFile> inner;
    FsResult r = real->open_for_reading(path, inner);
    if (r.ok()) file = std::make_unique<File>(*this, path, std::move(inner));
    return r;
  }

  std::vector<Read> reads_of(const std::string& path) {
    std::lock_guard lock(mutex);
    std::vector<Read> out;
    for (const Read& read : reads) {
      if (read.path == path) out.push_back(read);
    }
    return out;
  }

  std::mutex mutex;
  std::vector<Read> reads;
  std::thread::id extraction_thread = std::this_thread::get_id();
  ReadAheadFileSystem* watched = nullptr;
  std::size_t most_held = 0;
  bool fail_read_ahead = false;
};

constexpr std::size_t budget = 2 * 1024 * 1024;

// Three archives as an installation has them: many small files, a large one that does not
// compress, a few of each.
struct Installation {
  TemporaryFolder folder;
  std::vector<std::string> archives;
  std::vector<std::vector<std::pair<std::string, std::string>>> files;

  Installation() {
    for (int a = 0; a < 3; ++a) {
      ZipBuilder builder;
      std::vector<std::pair<std::string, std::string>> contents;
      const int count = a == 0 ? 300 : 4;
      for (int i = 0; i < count; ++i) {
        std::string name = "dados" + std::to_string(a) + "/f" + std::to_string(i) + ".txt";
        std::string data = i == 1 && a > 0 ? incompressible(3 * 1024 * 1024 + 12345, 640u + a)
                                           : std::string(200 + i * 37, static_cast<char>('a' + i % 26));
        builder.file(name, data, i % 2 == 0 ? 8 : 0);
        contents.emplace_back(name, data);
      }
      const std::string path = (folder.path() / ("zeq" + std::to_string(a) + ".in@")).string();
      write_bytes(path, builder.build());
      archives.push_back(path);
      files.push_back(contents);
    }
  }

  std::string target() const { return (folder.path() / "destino").string(); }

  void check_extracted(std::size_t archive) const {
    for (const auto& [name, data] : files[archive]) {
      EXPECT_EQ(read_bytes(std::filesystem::path(target()) / name), data) << name;
    }
  }
};

// Waits, within a few seconds, until `done` holds; false when it never did.
template <typename Done>
bool eventually(Done done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(ZipReadAhead, TheDriveIsReadByTheReadAheadAloneAheadOfTheExtractionsWithinTheBudget) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    Installation install;
    RecordingFileSystem disk;
    ReadAheadFileSystem files(disk, budget);
    disk.watched = &files;
    files.read_ahead(install.archives);
    ExtractionObserver observer;
    for (std::size_t a = 0; a < install.archives.size(); ++a) {
      // While the one before is put in place (here: before the next begins), the next is read.
      if (a > 0) {
        ASSERT_TRUE(eventually([&] { return !disk.reads_of(install.archives[a]).empty(); }));
        ASSERT_TRUE(eventually([&] { return files.held_bytes() >= budget - ReadAheadFileSystem::piece_bytes; }));
      }
      Outcome o = extract_archive(install.archives[a], install.target(), files, observer, {threads});
      ASSERT_TRUE(o.ok()) << o.detail;
      install.check_extracted(a);
    }
    files.stop();
    for (const Read& read : disk.reads) EXPECT_FALSE(read.by_extraction) << read.path << " at " << read.offset;
    EXPECT_LE(disk.most_held, budget);
    EXPECT_EQ(files.held_bytes(), 0u);
  }
}

// The archive is opened afresh for its extraction: one gone since the plan is missing, one
// changed since it was read ahead is read as it is now, and one the drive could not read ahead
// is read by the extraction itself.
TEST(ZipReadAhead, WhatTheDiskHoldsAtTheArchivesTurnIsWhatIsExtracted) {
  struct Case {
    const char* name;
    std::function<void(Installation&, RecordingFileSystem&)> change;
    FailureKind failure;
  };
  const std::vector<Case> cases = {
      {"gone", [](Installation& i, RecordingFileSystem&) { std::filesystem::remove(i.archives[1]); },
       FailureKind::archive_missing},
      {"changed",
       [](Installation& i, RecordingFileSystem&) {
         write_bytes(i.archives[1], ZipBuilder().file("outro.txt", "outro conteúdo").build());
         i.files[1] = {{"outro.txt", "outro conteúdo"}};
       },
       FailureKind::none},
      {"unreadable ahead", [](Installation&, RecordingFileSystem& disk) { disk.fail_read_ahead = true; },
       FailureKind::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install;
    RecordingFileSystem disk;
    ReadAheadFileSystem files(disk, budget);
    if (std::string(c.name) == "unreadable ahead") c.change(install, disk);
    files.read_ahead(install.archives);
    ExtractionObserver observer;
    ASSERT_TRUE(extract_archive(install.archives[0], install.target(), files, observer).ok());
    ASSERT_TRUE(eventually([&] { return !disk.reads_of(install.archives[1]).empty(); }));
    if (std::string(c.name) != "unreadable ahead") c.change(install, disk);
    Outcome o = extract_archive(install.archives[1], install.target(), files, observer);
    EXPECT_EQ(o.kind, c.failure) << o.detail;
    if (o.ok()) install.check_extracted(1);
  }
}

}  // namespace
}  // namespace zeq::zip
