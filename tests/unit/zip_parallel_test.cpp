// Extraction with decoding workers: the outcome is the one a single thread finds, whatever
// finishes first; a file larger than the whole block budget streams through it while the files
// after it are decoded; the observer hears only from the calling thread; and the thread count
// comes from the options, the environment or the processors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/zip/extraction.h"
#include "platform/zip/worker_threads.h"
#include "support/zip_tests.h"

namespace zeq::zip {
namespace {

// Incompressible bytes, eight at a time (these files are large).
std::string noise(std::size_t size, unsigned seed) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
  std::string out(size, '\0');
  for (std::size_t at = 0; at < size; at += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(out.data() + at, &state, std::min<std::size_t>(8, size - at));
  }
  return out;
}

std::string text_like(std::size_t size, unsigned seed) {
  std::string out;
  for (unsigned line = seed; out.size() < size; ++line) out += "Registo " + std::to_string(line * 7919 % 100003) + " do cliente;\r\n";
  out.resize(size);
  return out;
}

// The file's bytes in one read (these files are large).
std::string read_whole(const fs::path& path) {
  std::string out(static_cast<std::size_t>(fs::file_size(path)), '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  return out;
}

auto wrong_crc = [](ZipEntry& e) { e.declared_crc = testing::crc_of(e.data) ^ 1; };
auto garbage = [](ZipEntry& e) { e.compressed = std::string(64, '\xFF'); };

// Records the calls and the thread each came from.
class ThreadCheckingObserver : public ExtractionObserver {
 public:
  void archive_started(std::string_view, std::uint64_t total, std::size_t) override {
    seen(std::this_thread::get_id());
    total_bytes = total;
  }
  void entry_started(std::string_view) override { seen(std::this_thread::get_id()); }
  void bytes_done(std::uint64_t done) override {
    seen(std::this_thread::get_id());
    if (done < last || done > total_bytes) forward = false;
    last = done;
  }
  void seen(std::thread::id id) {
    if (id != caller) other_thread = true;
  }
  std::thread::id caller = std::this_thread::get_id();
  bool other_thread = false;
  bool forward = true;
  std::uint64_t total_bytes = 0;
  std::uint64_t last = 0;
};

class ZipParallel : public ::testing::Test {
 protected:
  Outcome extract(const std::string& bytes, unsigned threads) {
    write_bytes(archive(), bytes);
    ExtractionOptions options;
    options.threads = threads;
    return extract_archive(archive().string(), target().string(), *native, observer, options);
  }
  fs::path archive() const { return folder.path() / "archive.zip"; }
  fs::path target() const { return folder.path() / "target"; }
  // A target holding one file from before, which a failed extraction must leave alone.
  void prepare_target() {
    fs::remove_all(target());
    fs::create_directory(target());
    write_bytes(target() / "kept.txt", "from before");
  }

  TemporaryFolder folder;
  std::unique_ptr<FileSystem> native = make_native_file_system();
  ThreadCheckingObserver observer;
};

TEST_F(ZipParallel, TheFailureReportedIsTheFirstInTheArchiveWhateverFinishesFirst) {
  struct Case {
    std::string what;
    ZipBuilder archive;
    Reason reason;
    std::string entry;
    std::function<void(std::string&, const testing::ZipLayout&)> patch = {};
  };
  std::vector<Case> cases;
  {
    // The large file fails last in time but first in the archive.
    ZipBuilder b;
    b.add(entry("large.txt", text_like(3 * 1024 * 1024, 1), wrong_crc));
    for (int i = 0; i < 20; ++i) b.file("small" + std::to_string(i) + ".txt", text_like(2000, i));
    b.add(entry("garbage.txt", text_like(2000, 99), garbage));
    cases.push_back({"a large damaged file before a small one", b, Reason::crc_mismatch, "large.txt"});
  }
  {
    ZipBuilder b;
    b.file("good.txt", text_like(100000, 2));
    b.add(entry("short.txt", "tiny", garbage));
    b.add(entry("large.bin", noise(2 * 1024 * 1024, 3), wrong_crc));
    cases.push_back({"a small damaged file before a large one", b, Reason::bad_compressed_data, "short.txt"});
  }
  {
    // As one thread: the data's own fault before its descriptor's.
    ZipBuilder b;
    b.file("good.txt", text_like(100000, 4));
    b.add(entry("described.txt", text_like(600000, 5), [](ZipEntry& e) {
      wrong_crc(e);
      e.data_descriptor = true;
    }));
    // The descriptor holds the data's true CRC, which the headers do not.
    cases.push_back({"a damaged file whose descriptor also differs", b, Reason::crc_mismatch, "described.txt",
                     [](std::string& bytes, const testing::ZipLayout& layout) {
                       const auto& item = layout.entries[1];
                       testing::put32(bytes, item.data_offset + item.compressed_size + 4,
                                      testing::crc_of(text_like(600000, 5)));
                     }});
  }
  for (const Case& c : cases) {
    testing::ZipLayout layout;
    std::string bytes = c.archive.build(&layout);
    if (c.patch) c.patch(bytes, layout);
    for (unsigned threads : {1u, 4u}) {
      for (int round = 0; round < (threads == 1 ? 1 : 4); ++round) {
        SCOPED_TRACE(c.what + ", " + std::to_string(threads) + " threads");
        prepare_target();
        Outcome outcome = extract(bytes, threads);
        EXPECT_EQ(outcome.kind, FailureKind::archive_damaged);
        EXPECT_EQ(outcome.reason, c.reason) << reason_name(outcome.reason);
        EXPECT_EQ(outcome.entry, c.entry);
        EXPECT_EQ(tree_of(target()), std::vector<std::string>{"kept.txt"});
      }
    }
  }
}

TEST_F(ZipParallel, AFileLargerThanTheBlockBudgetStreamsWhileTheFilesAfterItAreDecoded) {
  // 14 MiB of stored data: more than the 48 blocks of 256 KiB the workers share.
  std::string large = noise(14 * 1024 * 1024, 7);
  std::string deflated_noise = noise(3 * 1024 * 1024, 8);
  ZipBuilder b;
  b.file("first.txt", text_like(5000, 1));
  b.file("dados/large.bin", large, 0);
  for (int i = 0; i < 40; ++i) b.file("dados/f" + std::to_string(i) + ".txt", text_like(1000 + 997 * i, i));
  b.file("noise.bin", deflated_noise);
  std::string bytes = b.build();
  std::vector<std::string> tree = {"dados/", "dados/large.bin", "first.txt", "noise.bin"};
  for (int i = 0; i < 40; ++i) tree.push_back("dados/f" + std::to_string(i) + ".txt");
  std::sort(tree.begin(), tree.end());
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    fs::remove_all(target());
    observer = {};
    Outcome outcome = extract(bytes, threads);
    ASSERT_TRUE(outcome.ok()) << reason_name(outcome.reason) << " " << outcome.entry;
    EXPECT_TRUE(read_whole(target() / "dados" / "large.bin") == large);
    EXPECT_TRUE(read_whole(target() / "noise.bin") == deflated_noise);
    for (int i = 0; i < 40; ++i) {
      EXPECT_TRUE(read_whole(target() / "dados" / ("f" + std::to_string(i) + ".txt")) == text_like(1000 + 997 * i, i));
    }
    EXPECT_EQ(tree_of(target()), tree);  // no temporary left
    EXPECT_FALSE(observer.other_thread);
    EXPECT_TRUE(observer.forward);
    EXPECT_EQ(observer.last, observer.total_bytes);
  }
}

TEST_F(ZipParallel, AFailureEndsTheWorkOnTheFilesAfterIt) {
  ZipBuilder b;
  b.add(entry("bad.txt", text_like(3000, 1), wrong_crc));
  b.file("large.bin", noise(14 * 1024 * 1024, 2), 0);
  b.file("large.txt", text_like(8 * 1024 * 1024, 3));
  for (int i = 0; i < 30; ++i) b.file("f" + std::to_string(i) + ".txt", text_like(5000, i));
  std::string bytes = b.build();
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    prepare_target();
    Outcome outcome = extract(bytes, threads);
    EXPECT_EQ(outcome.reason, Reason::crc_mismatch);
    EXPECT_EQ(outcome.entry, "bad.txt");
    EXPECT_EQ(tree_of(target()), std::vector<std::string>{"kept.txt"});
    EXPECT_FALSE(observer.other_thread);
  }
}

// Sets an environment variable for the test's duration.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvironmentVariable() {
    if (before_) ::setenv(name_, before_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// The installer reads no variable of its own from the environment: a number put there by the
// machine's owner changes nothing; only the command-line tool asks for threads, by the options.
TEST(ZipThreads, ComeFromTheOptionsOrTheProcessorsNeverTheEnvironment) {
  const unsigned machine = std::min(available_processors(), 8u);
  constexpr std::uint64_t large = 100 * 1024 * 1024, small = 100 * 1024;
  struct Case {
    std::string what;
    unsigned option;
    const char* environment;
    std::size_t files;
    std::uint64_t data;
    unsigned expected;
  };
  std::vector<Case> cases = {
      {"asked for", 3, nullptr, 1000, large, 3},
      {"one asked for", 1, "6", 1000, large, 1},
      {"asked for, whatever the environment says", 2, "5", 1000, large, 2},
      {"no more than the files", 4, nullptr, 2, large, 2},
      {"one for an archive of folders", 4, nullptr, 0, 0, 1},
      {"no more than 64", 500, nullptr, 1000, large, 64},
      {"the processors, not the environment's number", 0, "3", 1000, large, machine},
      {"one for a small archive, whatever the environment says", 0, "3", 1000, small, 1},
      {"the processors", 0, nullptr, 1000, large, machine},
      {"the processors, when the environment says nothing usable", 0, "0", 1000, large, machine},
      {"the processors, when the environment holds no number", 0, "4x", 1000, large, machine},
      {"one for a small archive", 0, nullptr, 1000, small, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnvironmentVariable variable("ZEQ_UNZIP_THREADS", c.environment);
    ExtractionOptions options;
    options.threads = c.option;
    EXPECT_EQ(decoding_threads(options, c.files, c.data), c.expected);
  }
}

}  // namespace
}  // namespace zeq::zip
