// Archives whose files lie thousands of folders deep, deeper than any whole path the system takes
// (PATH_MAX): extracted with a bounded number of descriptors, and a refusal found deep down leaves
// the target as it was; the held folders' clean-up of such a chain.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/zip/extraction.h"
#include "platform/zip/held_folders.h"
#include "support/zip_tests.h"

namespace zeq::zip {
namespace {

constexpr int depth = 2500;  // "d/" each: 5 000 characters below the target

// "a/d/d/.../d": the first name, then `folders - 1` more.
std::string chain(char first, int folders) {
  std::string out(1, first);
  for (int i = 1; i < folders; ++i) out += "/d";
  return out;
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    while (::readdir(fds)) ++count;
    ::closedir(fds);
  }
  return count;
}

// Counts the descriptors this process holds whenever the extraction starts an entry.
class DescriptorWatch : public ExtractionObserver {
 public:
  void entry_started(std::string_view) override { most = std::max(most, open_descriptors()); }
  std::size_t most = 0;
};

// The folder `folders` deep along a chain, opened one name at a time; -1 when it is not there.
int open_along(const fs::path& target, char first, int folders) {
  int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < folders && fd >= 0; ++i) {
    int next = ::openat(fd, i == 0 ? std::string(1, first).c_str() : "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    ::close(fd);
    fd = next;
  }
  return fd;
}

std::string read_along(const fs::path& target, char first, int folders, const char* name) {
  int fd = open_along(target, first, folders);
  if (fd < 0) return "<no folder>";
  int file = ::openat(fd, name, O_RDONLY);
  ::close(fd);
  if (file < 0) return "<no file>";
  std::string out(256, '\0');
  ssize_t got = ::read(file, out.data(), out.size());
  ::close(file);
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return out;
}

class ZipDeepFolders : public ::testing::TestWithParam<unsigned> {
 protected:
  fs::path archive() const { return folder.path() / "deep.zip"; }
  fs::path target() const { return folder.path() / "out"; }

  Outcome extract(ExtractionObserver& observer) {
    ExtractionOptions options;
    options.threads = GetParam();
    return extract_archive(archive().string(), target().string(), *file_system, observer, options);
  }

  testing::TemporaryFolder folder;
  std::unique_ptr<FileSystem> file_system = make_native_file_system();
};

// Four paths of 2 500 folders each: 10 000 folders made, never more than a few dozen open.
TEST_P(ZipDeepFolders, AreExtractedWithFewDescriptorsOpen) {
  ZipBuilder builder;
  for (char first : {'a', 'b', 'c', 'e'}) builder.file(chain(first, depth) + "/file.txt", std::string("in ") + first);
  write_bytes(archive(), builder.build());
  const std::size_t before = open_descriptors();
  DescriptorWatch watch;
  Outcome outcome = extract(watch);
  ASSERT_TRUE(outcome.ok()) << reason_name(outcome.reason) << ": " << outcome.detail;
  for (char first : {'a', 'b', 'c', 'e'}) EXPECT_EQ(read_along(target(), first, depth, "file.txt"), std::string("in ") + first);
  EXPECT_LE(watch.most, before + 100);
  EXPECT_EQ(open_descriptors(), before);
}

// The last file is damaged: every folder made for the archive, all 5 000 characters deep, goes again.
TEST_P(ZipDeepFolders, ADamagedFileDeepDownLeavesTheTargetAsItWas) {
  fs::create_directories(target());
  write_bytes(target() / "good.txt", "old");
  ZipEntry damaged = entry(chain('b', depth) + "/damaged.txt", "damaged data");
  damaged.declared_crc = 1;
  write_bytes(archive(), ZipBuilder().file(chain('a', depth) + "/file.txt", "fine").add(damaged).build());
  const std::vector<std::string> before = tree_of(target());
  ExtractionObserver quiet;
  Outcome outcome = extract(quiet);
  EXPECT_EQ(outcome.kind, FailureKind::archive_damaged) << kind_name(outcome.kind);
  EXPECT_EQ(tree_of(target()), before);
  EXPECT_EQ(read_bytes(target() / "good.txt"), "old");
}

// A link planted 2 000 folders down, in what an earlier archive made: refused before anything is
// written, and what the link points to stays as it was.
TEST_P(ZipDeepFolders, ALinkDeepDownRefusesTheArchiveAndChangesNothing) {
  const fs::path outside = folder.path() / "outside";
  fs::create_directories(outside);
  write_bytes(outside / "system.dll", "not to be touched");
  write_bytes(archive(), ZipBuilder().file(chain('a', 2000) + "/keep.txt", "kept").build());
  ExtractionObserver quiet;
  ASSERT_TRUE(extract(quiet).ok());
  int above = open_along(target(), 'a', 1999);
  ASSERT_GE(above, 0);
  ASSERT_EQ(::symlinkat(outside.c_str(), above, "e"), 0);
  ::close(above);

  std::string planted = chain('a', 1999) + "/e";
  write_bytes(archive(), ZipBuilder().file(planted + "/d/d/system.dll", "evil").file("later.txt", "late").build());
  Outcome outcome = extract(quiet);
  EXPECT_EQ(outcome.kind, FailureKind::target_refused) << kind_name(outcome.kind);
  EXPECT_EQ(outcome.reason, Reason::link_on_the_way) << reason_name(outcome.reason);
  EXPECT_EQ(tree_of(outside), (std::vector<std::string>{"system.dll"}));
  EXPECT_EQ(read_bytes(outside / "system.dll"), "not to be touched");
  EXPECT_EQ(read_along(target(), 'a', 2000, "keep.txt"), "kept");
  EXPECT_FALSE(fs::exists(target() / "later.txt"));
}

INSTANTIATE_TEST_SUITE_P(Threads, ZipDeepFolders, ::testing::Values(1u, 4u));

// The native opener, its opens counted.
class CountingOpener : public HeldFolders::Opener {
 public:
  FsResult open_in(HeldFolders::Handle parent, const std::string& name, HeldFolders::Handle& folder,
                   HeldFolders::Identity& identity) override {
    ++opens;
    return real->open_in(parent, name, folder, identity);
  }
  FsResult open_path(const std::string& path, HeldFolders::Handle& folder, HeldFolders::Identity& identity) override {
    ++opens;
    return real->open_path(path, folder, identity);
  }
  bool open_parent(HeldFolders::Handle folder, HeldFolders::Handle& parent, HeldFolders::Identity& identity) override {
    if (!from_below) return false;
    ++opens;
    return real->open_parent(folder, parent, identity);
  }
  void close(HeldFolders::Handle folder) override { real->close(folder); }

  std::unique_ptr<HeldFolders::Opener> real = make_native_opener();
  std::size_t opens = 0;
  bool from_below = true;  // false: the folder above is reached from above only, as on Windows
};

// Makes the folder `name` in the held folder `path`, and holds it.
void make_held(HeldFolders& held, const std::string& path, const char* name) {
  {
    HeldFolders::Place at = held.place_of(path + "/" + name);
    ASSERT_TRUE(at.folder.held());
    ASSERT_EQ(::mkdirat(static_cast<int>(at.folder.handle()), name, 0777), 0);
  }
  ASSERT_TRUE(held.hold(path + "/" + name).ok());
}

// As a refusal's clean-up does: each folder let go and removed by its name in the one above, from
// the bottom up. Opened from the one below, each folder is opened once; where the system has no
// name for the folder above (Windows), the walks down from the folders kept open on the way stay
// short, however far above the open ones the chain began.
TEST(ZipHeldFolders, AChainRemovedFromItsBottomOpensFewFolders) {
  for (bool from_below : {true, false}) {
    SCOPED_TRACE(from_below ? "opened from below" : "opened from above only");
    TemporaryFolder folder;
    CountingOpener opener;
    opener.from_below = from_below;
    HeldFolders held(opener, "/");
    std::string path = (folder.path() / "t").string();
    fs::create_directory(path);
    ASSERT_TRUE(held.hold(path).ok());
    for (int i = 0; i < depth; ++i, path += "/d") ASSERT_NO_FATAL_FAILURE(make_held(held, path, "d"));
    opener.opens = 0;
    std::size_t most_open = 0;
    for (int i = 0; i < depth; ++i, path.resize(path.size() - 2)) {
      held.forget(path);
      HeldFolders::Place at = held.place_of(path);
      ASSERT_TRUE(at.error.ok()) << at.error.detail;
      ASSERT_TRUE(at.folder.held());
      ASSERT_EQ(::unlinkat(static_cast<int>(at.folder.handle()), "d", AT_REMOVEDIR), 0);
      most_open = std::max(most_open, held.open_count());
    }
    EXPECT_TRUE(fs::is_empty(folder.path() / "t"));
    EXPECT_LE(opener.opens, std::size_t(from_below ? depth : 4 * depth));
    EXPECT_LE(most_open, 64u);
  }
}

// The folder above an open one is opened from it only while it is the folder held there: a folder
// moved elsewhere does not make its new place pass for the old one.
TEST(ZipHeldFolders, AFolderMovedAwayDoesNotLeadToItsNewPlace) {
  TemporaryFolder folder;
  CountingOpener opener;
  HeldFolders held(opener, "/", 2);  // the top and one more
  const std::string top = (folder.path() / "t").string();
  fs::create_directories(folder.path() / "t" / "elsewhere");
  ASSERT_TRUE(held.hold(top).ok());
  ASSERT_NO_FATAL_FAILURE(make_held(held, top, "a"));
  ASSERT_NO_FATAL_FAILURE(make_held(held, top + "/a", "b"));
  ASSERT_NO_FATAL_FAILURE(make_held(held, top + "/a/b", "c"));
  ASSERT_TRUE(held.place_of(top + "/a/b/c/x").folder.held());  // c open, those above it let go
  fs::rename(top + "/a/b/c", top + "/elsewhere/c");

  held.forget(top + "/a/b/c");
  HeldFolders::Place at = held.place_of(top + "/a/b/new");
  ASSERT_TRUE(at.error.ok()) << at.error.detail;
  ASSERT_TRUE(at.folder.held());
  ASSERT_EQ(::mkdirat(static_cast<int>(at.folder.handle()), "new", 0777), 0);
  EXPECT_TRUE(fs::is_directory(top + "/a/b/new"));
  EXPECT_FALSE(fs::exists(top + "/elsewhere/new"));
}

}  // namespace
}  // namespace zeq::zip
