#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <map>
#include <random>

#include "platform/zip/extraction.h"
#include "support/zip_tests.h"

namespace zeq::zip {
namespace {

// Everything the extraction told its observer, in order.
class RecordingObserver : public ExtractionObserver {
 public:
  void archive_started(std::string_view, std::uint64_t total, std::size_t count) override {
    events.push_back("archive " + std::to_string(total) + " bytes, " + std::to_string(count) + " entries");
  }
  void entry_started(std::string_view name) override { events.push_back("entry " + std::string(name)); }
  void bytes_done(std::uint64_t done) override {
    if (!progress.empty() && done < progress.back()) monotonic = false;
    progress.push_back(done);
  }
  bool retry_when_in_use(std::string_view path) override {
    in_use_questions.push_back(std::string(path));
    return retries_left-- > 0;
  }
  std::vector<std::string> events;
  std::vector<std::uint64_t> progress;
  bool monotonic = true;
  std::vector<std::string> in_use_questions;
  int retries_left = 0;
};

// The native file system with faults on demand; workers create files through it at once.
class FaultyFileSystem : public testing::PassThroughFileSystem {
 public:
  FsResult create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    if (throw_at_file >= 0 && files_made++ == throw_at_file) throw std::bad_alloc();
    FsResult r = real->create_new_file(path, file);
    if (r.ok() && !fail_writes_in.empty() && path.find(fail_writes_in) != std::string::npos) {
      file = std::make_unique<FailingFile>(std::move(file), write_fault);
    }
    return r;
  }
  FsResult rename_over(const std::string& from, const std::string& to) override {
    if (to.ends_with(rename_fault_target) && rename_faults_left-- > 0) {
      return {rename_fault, "held by another program"};
    }
    return real->rename_over(from, to);
  }
  std::optional<std::uint64_t> free_space(const std::string& path) override {
    if (free_bytes) return free_bytes;
    return real->free_space(path);
  }

  std::optional<std::uint64_t> free_bytes;
  std::string fail_writes_in;  // a file whose path holds this fails its first write
  FsStatus write_fault = FsStatus::disk_full;
  std::string rename_fault_target = "\x01";
  FsStatus rename_fault = FsStatus::in_use;
  std::atomic<int> rename_faults_left{0};  // workers put files in place at once
  int throw_at_file = -1;  // the file made at this count throws instead
  std::atomic<int> files_made{0};

 private:
  class FailingFile : public WritableFile {
   public:
    FailingFile(std::unique_ptr<WritableFile> inner, FsStatus fault) : inner_(std::move(inner)), fault_(fault) {}
    FsResult write(std::span<const std::uint8_t> bytes) override {
      // Half the bytes reach the disk before the fault, as when a disk fills up.
      inner_->write(bytes.first(bytes.size() / 2));
      return {fault_, "injected"};
    }
    FsResult set_time(const FileTime& t) override { return inner_->set_time(t); }
    FsResult close() override { return inner_->close(); }

   private:
    std::unique_ptr<WritableFile> inner_;
    FsStatus fault_;
  };
};

// Each test with the calling thread alone and with workers.
class ZipExtract : public ::testing::TestWithParam<unsigned> {
 protected:
  Outcome extract(const std::string& archive_bytes, FileSystem* file_system = nullptr) {
    write_bytes(archive(), archive_bytes);
    return extract_written(file_system);
  }
  Outcome extract_written(FileSystem* file_system = nullptr, fs::path into = {}) {
    FileSystem& use = file_system ? *file_system : *native;
    return extract_archive(archive().string(), (into.empty() ? target() : into).string(), use, observer, options());
  }
  ExtractionOptions options() const {
    ExtractionOptions o;
    o.threads = GetParam();
    return o;
  }
  fs::path archive() const { return folder.path() / "archive.zip"; }
  fs::path target() const { return folder.path() / "target"; }
  std::string content(const std::string& relative) const { return read_bytes(target() / relative); }

  TemporaryFolder folder;
  std::unique_ptr<FileSystem> native = make_native_file_system();
  RecordingObserver observer;
};

std::string text_like(std::size_t size) {
  std::string out;
  while (out.size() < size) out += "Linha " + std::to_string(out.size() % 997) + " do ficheiro de teste.\n";
  out.resize(size);
  return out;
}

struct GoodCase {
  std::string what;
  ZipBuilder archive;
  std::map<std::string, std::string> files;  // relative path -> content
  std::vector<std::string> tree;
};

TEST_P(ZipExtract, WellFormedArchivesComeOutWhole) {
  std::string big_text = text_like(3 * 1024 * 1024 + 17);  // several buffers in and out
  std::string big_noise = incompressible(700 * 1024 + 3, 7);
  std::vector<GoodCase> cases;
  cases.push_back({"stored and deflate",
                   ZipBuilder().file("stored.txt", "stored content", 0).file("deflated.txt", text_like(5000)),
                   {{"stored.txt", "stored content"}, {"deflated.txt", text_like(5000)}},
                   {"deflated.txt", "stored.txt"}});
  cases.push_back({"data descriptors with and without signature",
                   ZipBuilder()
                       .add(entry("signed.txt", text_like(3000), [](ZipEntry& e) { e.data_descriptor = true; }))
                       .add(entry("unsigned.txt", "plain", [](ZipEntry& e) {
                         e.data_descriptor = true;
                         e.descriptor_signature = false;
                       }))
                       .add(entry("stored.txt", "kept", [](ZipEntry& e) {
                         e.method = 0;
                         e.data_descriptor = true;
                       })),
                   {{"signed.txt", text_like(3000)}, {"unsigned.txt", "plain"}, {"stored.txt", "kept"}},
                   {"signed.txt", "stored.txt", "unsigned.txt"}});
  cases.push_back({"ZIP64 records on small entries",
                   ZipBuilder()
                       .add(entry("a.txt", "first", [](ZipEntry& e) { e.zip64 = true; }))
                       .add(entry("b.bin", big_noise, [](ZipEntry& e) { e.zip64 = true; e.method = 0; }))
                       .add(entry("c.txt", "described", [](ZipEntry& e) {
                         e.zip64 = true;
                         e.data_descriptor = true;
                       }))
                       .add(entry("d.txt", "unsigned", [](ZipEntry& e) {
                         e.zip64 = true;
                         e.data_descriptor = true;
                         e.descriptor_signature = false;
                       }))
                       .zip64_end(),
                   {{"a.txt", "first"}, {"b.bin", big_noise}, {"c.txt", "described"}, {"d.txt", "unsigned"}},
                   {"a.txt", "b.bin", "c.txt", "d.txt"}});
  cases.push_back({"CP437 and UTF-8 names",
                   ZipBuilder()
                       .file("C\xA2" "digo/Relat\xA2rio.txt", "cp437")
                       .add(entry("Instala\xC3\xA7\xC3\xA3o/Configura\xC3\xA7\xC3\xA3o.ini", "utf8",
                                  [](ZipEntry& e) { e.utf8 = true; })),
                   {{"C\xC3\xB3" "digo/Relat\xC3\xB3rio.txt", "cp437"},
                    {"Instala\xC3\xA7\xC3\xA3o/Configura\xC3\xA7\xC3\xA3o.ini", "utf8"}},
                   {"C\xC3\xB3" "digo/", "C\xC3\xB3" "digo/Relat\xC3\xB3rio.txt", "Instala\xC3\xA7\xC3\xA3o/",
                    "Instala\xC3\xA7\xC3\xA3o/Configura\xC3\xA7\xC3\xA3o.ini"}});
  // Bytes of the local code page ("Instalação" in CP850), with the UTF-8 name in its own field;
  // a field whose CRC does not match the bytes is not trusted.
  auto unicode_field = [](std::string_view raw, std::string_view utf8, std::uint32_t crc_change) {
    std::string field = "up";
    field += std::string("\x00\x00\x01", 3);
    testing::put16(field, 2, static_cast<std::uint16_t>(5 + utf8.size()));
    field += std::string(4, '\0');
    testing::put32(field, 5, testing::crc_of(raw) ^ crc_change);
    field += utf8;
    return field;
  };
  cases.push_back({"UTF-8 names in the Unicode path field",
                   ZipBuilder()
                       .add(entry("Instala\x87\xC6o.txt", "trusted", [&](ZipEntry& e) {
                         e.extra = unicode_field(e.name, "Instala\xC3\xA7\xC3\xA3o.txt", 0);
                       }))
                       .add(entry("Relat\xA2rio.txt", "stale", [&](ZipEntry& e) {
                         e.extra = unicode_field(e.name, "Outro.txt", 1);
                       })),
                   {{"Instala\xC3\xA7\xC3\xA3o.txt", "trusted"}, {"Relat\xC3\xB3rio.txt", "stale"}},
                   {"Instala\xC3\xA7\xC3\xA3o.txt", "Relat\xC3\xB3rio.txt"}});
  cases.push_back({"names with \"./\" components, as some writers store them",
                   ZipBuilder().folder("./").folder("./sub/").file("./sub/./a.txt", "dotted"),
                   {{"sub/a.txt", "dotted"}},
                   {"sub/", "sub/a.txt"}});
  cases.push_back({"empty files and folders, explicit and implied",
                   ZipBuilder()
                       .file("empty-stored", "", 0)
                       .file("empty-deflated", "", 8)
                       .folder("explicit/")
                       .folder("explicit/inner/")
                       .folder("Dados\\")
                       .file("implied/deep/file.txt", "deep")
                       .file("win\\style\\path.txt", "backslashes"),
                   {{"empty-stored", ""}, {"empty-deflated", ""}, {"implied/deep/file.txt", "deep"},
                    {"win/style/path.txt", "backslashes"}},
                   {"Dados/", "empty-deflated", "empty-stored", "explicit/", "explicit/inner/", "implied/",
                    "implied/deep/", "implied/deep/file.txt", "win/", "win/style/", "win/style/path.txt"}});
  cases.push_back({"archive comment holding an end-record signature",
                   ZipBuilder().file("a.txt", "commented").comment("Zeq PK\x05\x06 comment"),
                   {{"a.txt", "commented"}},
                   {"a.txt"}});
  cases.push_back({"large entries stream through the buffers",
                   ZipBuilder().file("big.txt", big_text).file("noise.bin", big_noise),
                   {{"big.txt", big_text}, {"noise.bin", big_noise}},
                   {"big.txt", "noise.bin"}});
  cases.push_back({"entries named like the extractor's temporaries",
                   ZipBuilder().file("~zeq0.tmp", "first").file("~zeq1.tmp", "second").file("x.txt", "third"),
                   {{"~zeq0.tmp", "first"}, {"~zeq1.tmp", "second"}, {"x.txt", "third"}},
                   {"x.txt", "~zeq0.tmp", "~zeq1.tmp"}});

  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(target());
    Outcome outcome = extract(c.archive.build());
    ASSERT_TRUE(outcome.ok()) << reason_name(outcome.reason) << " " << outcome.entry << " " << outcome.detail;
    EXPECT_EQ(tree_of(target()), c.tree);
    for (const auto& [path, data] : c.files) EXPECT_TRUE(content(path) == data) << path;
  }
}

// What every mainstream reader takes is read too: bytes after the end record and its comment,
// and data before the archive whose offsets were never adjusted (a self-extracting stub).
TEST_P(ZipExtract, PaddingAfterTheArchiveAndAStubBeforeItAreRead) {
  auto archive_of = [](bool zip64, const std::string& comment) {
    return testing::ZipBuilder()
        .file("a.txt", "first file")
        .file("sub/b.txt", std::string(3000, 'b'))
        .add([] {
          testing::ZipEntry e;
          e.name = "c.txt";
          e.data = "described";
          e.data_descriptor = true;
          return e;
        }())
        .comment(comment)
        .zip64_end(zip64)
        .build();
  };
  const std::string stub = "MZ" + std::string(5000, '\x90');
  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (bool zip64 : {false, true}) {
    std::string plain = archive_of(zip64, "");
    std::string commented = archive_of(zip64, "note");
    std::string one_short = commented;
    testing::put16(one_short, one_short.size() - 4 - 2, 3);
    std::string tag = zip64 ? ", ZIP64" : "";
    cases.push_back({"padding of zeros" + tag, plain + std::string(4096, '\0')});
    cases.push_back({"comment length one short" + tag, one_short});
    cases.push_back({"padding after a comment" + tag, commented + "\r\n"});
    cases.push_back({"stub before the archive" + tag, stub + plain});
    cases.push_back({"stub and padding" + tag, stub + commented + std::string(100, ' ')});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(target());
    Outcome outcome = extract(c.bytes);
    ASSERT_TRUE(outcome.ok()) << reason_name(outcome.reason);
    EXPECT_EQ(tree_of(target()), (std::vector<std::string>{"a.txt", "c.txt", "sub/", "sub/b.txt"}));
    EXPECT_EQ(content("a.txt"), "first file");
    EXPECT_EQ(content("sub/b.txt"), std::string(3000, 'b'));
    EXPECT_EQ(content("c.txt"), "described");
  }
}

TEST_P(ZipExtract, AnArchiveThatIsNotARegularFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(archive().c_str(), 0600), 0);
  Outcome outcome = extract_written();
  EXPECT_EQ(outcome.kind, FailureKind::archive_missing);
  EXPECT_EQ(outcome.reason, Reason::cannot_open);
  EXPECT_FALSE(fs::exists(target()));
}

// Out of memory anywhere, on a worker too, is a refusal like any other: nothing is left.
TEST_P(ZipExtract, AnExceptionBecomesARefusalAndLeavesNothing) {
  for (int thrown_at : {0, 2}) {
    SCOPED_TRACE(thrown_at);
    fs::remove_all(target());
    fs::create_directories(target() / "old");
    write_bytes(target() / "old" / "b.txt", "old b");
    FaultyFileSystem faulty;
    faulty.throw_at_file = thrown_at;
    ZipBuilder builder;
    for (int i = 0; i < 6; ++i) builder.file("new/" + std::to_string(i) + ".txt", text_like(70000 + i));
    builder.file("old/b.txt", "new b");
    Outcome outcome = extract(builder.build(), &faulty);
    EXPECT_EQ(outcome.kind, FailureKind::extraction_failed);
    EXPECT_EQ(outcome.reason, Reason::out_of_memory);
    EXPECT_EQ(tree_of(target()), (std::vector<std::string>{"old/", "old/b.txt"}));
    EXPECT_EQ(content("old/b.txt"), "old b");
  }
}

TEST_P(ZipExtract, CreatesTheMissingTargetAndReplacesExistingFiles) {
  fs::path deep = folder.path() / "a" / "b" / "c";
  Outcome first = extract(ZipBuilder().file("x.txt", "old").file("keep/y.txt", "old y").build());
  ASSERT_TRUE(first.ok());
  write_bytes(archive(), ZipBuilder().file("x.txt", "new").build());
  ASSERT_TRUE(extract_written(nullptr, deep.string() + "/").ok());
  EXPECT_EQ(read_bytes(deep / "x.txt"), "new");

  write_bytes(target() / "unrelated.txt", "stays");
  ASSERT_TRUE(extract(ZipBuilder().file("x.txt", "new x").file("keep/y.txt", "new y").build()).ok());
  EXPECT_EQ(content("x.txt"), "new x");
  EXPECT_EQ(content("keep/y.txt"), "new y");
  EXPECT_EQ(content("unrelated.txt"), "stays");
  EXPECT_EQ(tree_of(target()), (std::vector<std::string>{"keep/", "keep/y.txt", "unrelated.txt", "x.txt"}));
}

TEST_P(ZipExtract, FileTimesComeFromTheArchive) {
  auto modified = [&](const char* name) {
    struct stat st {};
    EXPECT_EQ(stat((target() / name).c_str(), &st), 0);
    return st.st_mtime;
  };
  // 2021-06-15 13:45:30 local time in DOS fields; the extended timestamp wins where present.
  std::uint16_t date = ((2021 - 1980) << 9) | (6 << 5) | 15;
  std::uint16_t time = (13 << 11) | (45 << 5) | (30 / 2);
  ASSERT_TRUE(extract(ZipBuilder()
                          .add(entry("dos.txt", "d", [&](ZipEntry& e) {
                            e.dos_date = date;
                            e.dos_time = time;
                          }))
                          .add(entry("utc.txt", "u", [&](ZipEntry& e) {
                            e.dos_date = date;
                            e.dos_time = time;
                            e.unix_mtime = 1234567890;
                          }))
                          .build())
                  .ok());
  std::tm local{};
  local.tm_year = 121;
  local.tm_mon = 5;
  local.tm_mday = 15;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 30;
  local.tm_isdst = -1;
  EXPECT_EQ(modified("dos.txt"), std::mktime(&local));
  EXPECT_EQ(modified("utc.txt"), 1234567890);
}

TEST_P(ZipExtract, TellsTheObserverWhatItDoes) {
  std::string big = text_like(600 * 1024);
  ASSERT_TRUE(extract(ZipBuilder().folder("pasta/").file("pasta/a.txt", "abc").file("b.txt", big).build()).ok());
  EXPECT_EQ(observer.events,
            (std::vector<std::string>{"archive " + std::to_string(3 + big.size()) + " bytes, 3 entries",
                                      "entry pasta/", "entry pasta/a.txt", "entry b.txt"}));
  ASSERT_FALSE(observer.progress.empty());
  EXPECT_TRUE(observer.monotonic);
  EXPECT_EQ(observer.progress.back(), 3 + big.size());
  // One thread reports as it writes: the large file more than once.
  if (GetParam() == 1) {
    EXPECT_GE(observer.progress.size(), 4u);
  }
}

TEST_P(ZipExtract, AFileInUseIsRetriedWhileTheUserAsks) {
  FaultyFileSystem faulty;
  faulty.rename_fault_target = "/b.txt";
  faulty.rename_faults_left = 2;
  observer.retries_left = 2;
  ASSERT_TRUE(extract(ZipBuilder().file("a.txt", "a").file("b.txt", "b").build(), &faulty).ok());
  EXPECT_EQ(observer.in_use_questions, (std::vector<std::string>(2, (target() / "b.txt").string())));
  EXPECT_EQ(tree_of(target()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_P(ZipExtract, GivingUpOnAFileInUseLeavesItAsItWasAndNoTemporaries) {
  FaultyFileSystem faulty;
  fs::create_directory(target());
  write_bytes(target() / "b.txt", "old b");
  faulty.rename_fault_target = "/b.txt";
  faulty.rename_faults_left = 5;
  observer.retries_left = 1;
  Outcome outcome = extract(ZipBuilder().file("a.txt", "a").file("b.txt", "new b").file("c/d.txt", "d").build(), &faulty);
  EXPECT_EQ(outcome.kind, FailureKind::file_in_use);
  EXPECT_EQ(outcome.entry, "b.txt");
  EXPECT_EQ(observer.in_use_questions.size(), 2u);
  // Files before the one in use are in place. One thread stops there; workers may have put a
  // file after it in place already. No temporary stays either way.
  std::vector<std::string> stopped = {"a.txt", "b.txt"}, shared = {"a.txt", "b.txt", "c/", "c/d.txt"};
  std::vector<std::string> tree = tree_of(target());
  if (GetParam() == 1) EXPECT_EQ(tree, stopped);
  else EXPECT_TRUE(tree == stopped || tree == shared) << ::testing::PrintToString(tree);
  EXPECT_EQ(content("a.txt"), "a");
  EXPECT_EQ(content("b.txt"), "old b");
}

TEST_P(ZipExtract, TooLittleFreeSpaceFailsBeforeAnythingIsWritten) {
  FaultyFileSystem faulty;
  faulty.free_bytes = 10000;
  // Two files of 5000 bytes take two clusters each.
  Outcome outcome = extract(ZipBuilder().file("a", std::string(5000, 'a')).file("b", std::string(5000, 'b')).build(), &faulty);
  EXPECT_EQ(outcome.kind, FailureKind::disk_full);
  EXPECT_EQ(outcome.reason, Reason::not_enough_space);
  EXPECT_EQ(outcome.needed_bytes, 16384u);
  EXPECT_EQ(outcome.free_bytes, 10000u);
  EXPECT_FALSE(fs::exists(target()));

  faulty.free_bytes = 16384;
  EXPECT_TRUE(extract(ZipBuilder().file("a", std::string(5000, 'a')).file("b", std::string(5000, 'b')).build(), &faulty).ok());
}

TEST_P(ZipExtract, AFailedWriteLeavesNoDamagedFileAndRemovesWhatItCreated) {
  struct Fault {
    FsStatus status;
    FailureKind kind;
    Reason reason;
  };
  for (Fault fault : {Fault{FsStatus::disk_full, FailureKind::disk_full, Reason::no_space_left},
                      Fault{FsStatus::failed, FailureKind::write_failed, Reason::cannot_write}}) {
    fs::remove_all(target());
    fs::create_directories(target() / "old");
    write_bytes(target() / "old" / "b.txt", "old b");
    FaultyFileSystem faulty;
    faulty.fail_writes_in = "/old/";
    faulty.write_fault = fault.status;
    Outcome outcome = extract(ZipBuilder().file("new/a.txt", "a").file("old/b.txt", text_like(9000)).file("c.txt", "c").build(),
                              &faulty);
    EXPECT_EQ(outcome.kind, fault.kind);
    EXPECT_EQ(outcome.reason, fault.reason);
    EXPECT_EQ(outcome.entry, "old/b.txt");
    EXPECT_EQ(tree_of(target()), (std::vector<std::string>{"old/", "old/b.txt"}));
    EXPECT_EQ(content("old/b.txt"), "old b");
  }
}

TEST_P(ZipExtract, AFileThatCannotBeReplacedIsAWriteFailure) {
  FaultyFileSystem faulty;
  faulty.rename_fault_target = "/a.txt";
  faulty.rename_fault = FsStatus::failed;
  faulty.rename_faults_left = 1;
  Outcome outcome = extract(ZipBuilder().file("a.txt", "a").build(), &faulty);
  EXPECT_EQ(outcome.kind, FailureKind::write_failed);
  EXPECT_EQ(outcome.reason, Reason::cannot_replace);
  EXPECT_TRUE(observer.in_use_questions.empty());
  EXPECT_FALSE(fs::exists(target()));
}

// Found before anything is written (it was a write failure once the first files were in place).
TEST_P(ZipExtract, AFileWhereAFolderMustGoRefusesTheArchiveBeforeAnythingIsWritten) {
  fs::create_directory(target());
  write_bytes(target() / "docs", "a file, not a folder");
  Outcome outcome = extract(ZipBuilder().file("a.txt", "a").file("docs/readme.txt", "r").build());
  EXPECT_EQ(outcome.kind, FailureKind::target_refused);
  EXPECT_EQ(outcome.reason, Reason::file_where_folder_goes);
  EXPECT_EQ(outcome.entry, (target() / "docs").string());
  EXPECT_EQ(tree_of(target()), (std::vector<std::string>{"docs"}));
}

TEST_P(ZipExtract, AMissingArchiveIsReportedAsSuch) {
  Outcome outcome =
      extract_archive((folder.path() / "absent.zip").string(), target().string(), *native, observer, options());
  EXPECT_EQ(outcome.kind, FailureKind::archive_missing);
  EXPECT_EQ(outcome.reason, Reason::not_found);
  EXPECT_FALSE(fs::exists(target()));
}

// The native file system giving the archive at most 997 bytes a read, as a slow drive may, and
// failing every read that touches the byte at `fault_at`.
class DribblingFileSystem : public testing::PassThroughFileSystem {
 public:
  FsResult open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    FsResult r = real->open_for_reading(path, file);
    if (r.ok()) file = std::make_unique<DribblingFile>(std::move(file), fault_at);
    return r;
  }
  std::uint64_t fault_at = UINT64_MAX;

 private:
  class DribblingFile : public ReadableFile {
   public:
    DribblingFile(std::unique_ptr<ReadableFile> inner, std::uint64_t fault_at)
        : inner_(std::move(inner)), fault_at_(fault_at) {}
    std::uint64_t size() const override { return inner_->size(); }
    FsResult read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) override {
      buffer = buffer.first(std::min<std::size_t>(buffer.size(), 997));
      if (offset <= fault_at_ && fault_at_ - offset < buffer.size()) return {FsStatus::failed, "injected read fault"};
      return inner_->read_at(offset, buffer, got);
    }

   private:
    std::unique_ptr<ReadableFile> inner_;
    std::uint64_t fault_at_;
  };
};

TEST_P(ZipExtract, ShortReadsAddUpAndAFailedReadFailsTheArchiveWhereverItFalls) {
  const std::string first = incompressible(300 * 1024, 5);  // stored: more than one block
  ZipBuilder builder;
  builder.file("first.bin", first, 0);
  for (int i = 0; i < 1500; ++i) builder.file("folder/a-name-long-enough-" + std::to_string(i) + ".txt", "x");
  testing::ZipLayout layout;
  const std::string bytes = builder.build(&layout);
  // The directory starts before the last 64 KiB, where the end record is looked for.
  ASSERT_GT(layout.central_size, 70u * 1024);
  struct Case {
    std::string part;
    std::uint64_t fault_at;
    std::string entry;
  };
  for (const Case& c : {Case{"none", UINT64_MAX, ""}, Case{"end record", layout.end_offset + 4, ""},
                        Case{"central directory", layout.central_offset + 10, ""},
                        Case{"entry data", layout.entries[0].data_offset + 1000, "first.bin"}}) {
    SCOPED_TRACE("read fault in: " + c.part);
    fs::remove_all(target());
    DribblingFileSystem dribbling;
    dribbling.fault_at = c.fault_at;
    Outcome outcome = extract(bytes, &dribbling);
    if (c.fault_at == UINT64_MAX) {
      ASSERT_TRUE(outcome.ok()) << reason_name(outcome.reason);
      EXPECT_TRUE(content("first.bin") == first);
      EXPECT_EQ(content("folder/a-name-long-enough-1499.txt"), "x");
      continue;
    }
    EXPECT_EQ(outcome.kind, FailureKind::archive_damaged);
    EXPECT_EQ(outcome.reason, Reason::read_failed);
    EXPECT_EQ(outcome.entry, c.entry);
    EXPECT_EQ(outcome.detail, "injected read fault");
    EXPECT_FALSE(fs::exists(target()));
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ZipExtract, ::testing::Values(1u, 4u));

}  // namespace
}  // namespace zeq::zip
