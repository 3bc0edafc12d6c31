// Fuzz target: the archive extractor, with the input as the archive.
//
// Each input is extracted into a target folder that holds one file from before and a link,
// "ligacao", planted to a folder outside. Afterwards: nothing exists outside the target, the folder
// the link leads to holds what it held, and the link is still there unless a file of the archive
// replaced it; every name written or removed lies below the target in
// components that mean the same on Windows; no temporary stays; every file under a real name is
// complete (the size and CRC-32 the archive declares); and an archive refused as damaged or
// hostile leaves the target exactly as it was.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/zip/archive_index.h"
#include "platform/zip/extraction.h"
#include "platform/zip/file_system.h"
#include "platform/zip/outcome.h"

namespace {

namespace fs = std::filesystem;
using namespace zeq::zip;
using zeq::fuzz::broken;
using zeq::fuzz::require;
using zeq::fuzz::visible;

constexpr std::string_view kept_name = "keep.txt";
constexpr std::string_view kept_bytes = "there before the extraction\r\n";
constexpr std::string_view link_name = "ligacao";
constexpr std::string_view outside_file = "system.dll";
constexpr std::string_view outside_bytes = "outside the target, never to be written\r\n";

// One sandbox per process: in/ holds the archive, target/ is the folder extracted into.
struct Sandbox {
  fs::path root;
  fs::path archive;
  fs::path target;
  fs::path outside;  // where the planted link leads

  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "zeq-fuzz-zip-XXXXXX").string();
    if (!mkdtemp(pattern.data())) broken("a sandbox folder can be made", pattern);
    root = pattern;
    archive = root / "in" / "archive.zip";
    target = root / "target";
    outside = root / "outside";
    fs::create_directory(root / "in");
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Sandbox& sandbox() {
  static Sandbox instance;
  return instance;
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(out.good(), "the sandbox can be written", path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_device_name(std::string_view component) {
  std::string stem(component.substr(0, component.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
         stem[3] <= '9';
}

// A name the extraction writes or removes: the target itself, or below it in components that
// Windows reads as plain names of this folder.
void require_inside(const std::string& target, const std::string& path, std::string_view operation) {
  std::string what = std::string(operation) + " " + visible(path);
  if (path == target) return;
  require(path.starts_with(target + "/"), "nothing is written outside the target", what);
  std::string_view rest = std::string_view(path).substr(target.size() + 1);
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    require(!part.empty() && part != "." && part != "..", "names below the target are plain", what);
    for (char c : part) {
      auto b = static_cast<unsigned char>(c);
      require(b >= 0x20 && std::string_view("\\:<>\"|?*").find(c) == std::string_view::npos,
              "names below the target hold no separator, colon or character Windows refuses", what);
    }
    require(part.back() != '.' && part.back() != ' ', "names below the target do not end in a dot or blank",
            what);
    require(!is_device_name(part), "names below the target are not devices", what);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
}

// The native file system, with every change checked to stay inside the target.
class ConfinedFileSystem : public FileSystem {
 public:
  ConfinedFileSystem(FileSystem& real, std::string target) : real_(real), target_(std::move(target)) {}

  FsResult open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    return real_.open_for_reading(path, file);
  }
  bool exists(const std::string& path) override { return real_.exists(path); }
  bool is_folder(const std::string& path) override { return real_.is_folder(path); }
  NodeKind kind_of(const std::string& path) override { return real_.kind_of(path); }
  FsResult hold_folder(const std::string& path) override {
    require_inside(target_, path, "hold folder");
    return real_.hold_folder(path);
  }
  void release_folders() override { real_.release_folders(); }
  FsResult create_folder(const std::string& path) override {
    require_inside(target_, path, "create folder");
    return real_.create_folder(path);
  }
  FsResult create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    require_inside(target_, path, "create file");
    require(path != target_, "files are made below the target", path);
    return real_.create_new_file(path, file);
  }
  FsResult rename_over(const std::string& from, const std::string& to) override {
    require_inside(target_, from, "rename from");
    require_inside(target_, to, "rename to");
    return real_.rename_over(from, to);
  }
  FsResult remove_file(const std::string& path) override {
    require_inside(target_, path, "remove file");
    return real_.remove_file(path);
  }
  FsResult remove_empty_folder(const std::string& path) override {
    require_inside(target_, path, "remove folder");
    return real_.remove_empty_folder(path);
  }
  std::optional<std::uint64_t> free_space(const std::string& path) override { return real_.free_space(path); }

 private:
  FileSystem& real_;
  std::string target_;
};

// Progress as the Windows module shows it: the archive first, then entries, bytes never going back.
class CheckingObserver : public ExtractionObserver {
 public:
  void archive_started(std::string_view, std::uint64_t total_bytes, std::size_t entry_count) override {
    require(!started_, "the archive is announced once");
    started_ = true;
    total_ = total_bytes;
    entries_ = entry_count;
  }
  void entry_started(std::string_view) override {
    require(started_, "entries come after the archive");
    require(++seen_ <= entries_, "no more entries than announced");
  }
  void bytes_done(std::uint64_t done) override {
    require(started_, "progress comes after the archive");
    require(done >= done_ && done <= total_, "progress moves forward within the total",
            std::to_string(done) + " after " + std::to_string(done_) + " of " + std::to_string(total_));
    done_ = done;
  }
  std::uint64_t done() const { return done_; }
  std::uint64_t total() const { return total_; }

 private:
  bool started_ = false;
  std::uint64_t total_ = 0;
  std::size_t entries_ = 0;
  std::size_t seen_ = 0;
  std::uint64_t done_ = 0;
};

struct FoundFile {
  bool folder = false;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

FoundFile describe(const fs::path& path, bool folder) {
  FoundFile found;
  found.folder = folder;
  if (folder) return found;
  std::string bytes = read_file(path);
  found.size = bytes.size();
  found.crc = static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  return found;
}

// Everything below the target by relative path; anything else in the sandbox breaks the rules.
std::map<std::string, FoundFile> survey(const Sandbox& box) {
  std::map<std::string, FoundFile> found;
  for (auto it = fs::recursive_directory_iterator(box.root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    fs::file_status status = it->symlink_status();
    if (path == box.outside || path == box.outside / outside_file) continue;
    if (path == box.target / link_name && fs::is_symlink(status)) {
      require(fs::read_symlink(path) == box.outside, "the planted link is left as it was", path.string());
      continue;
    }
    require(!fs::is_symlink(status), "no link is made", path.string());
    if (path == box.root / "in" || path == box.archive) continue;
    if (path == box.target) continue;
    require(path.string().starts_with(box.target.string() + "/"), "nothing appears outside the target",
            visible(path.string()));
    std::string relative = path.lexically_relative(box.target).generic_string();
    require(fs::is_directory(status) || fs::is_regular_file(status), "only files and folders are made",
            path.string());
    found[relative] = describe(path, fs::is_directory(status));
  }
  return found;
}

bool fails_before_placing(const Outcome& outcome) {
  return outcome.reason != Reason::in_use && outcome.reason != Reason::cannot_replace;
}

void check_tree(const std::map<std::string, FoundFile>& found, const Outcome& outcome, const ArchiveIndex& index,
                bool index_read, const std::string& kept_now) {
  std::map<std::string, const Entry*> by_path;
  if (index_read) {
    for (const Entry& entry : index.entries) by_path[entry.relative] = &entry;
  }
  auto folder_of_entries = [&](const std::string& relative) {
    for (const auto& [path, entry] : by_path) {
      if (path == relative && entry->folder) return true;
      if (path.starts_with(relative + "/")) return true;
    }
    return false;
  };

  if (!outcome.ok() && fails_before_placing(outcome)) {
    require(found.size() == 1 && found.count(std::string(kept_name)) && kept_now == kept_bytes,
            "a refused or failed archive leaves the target as it was",
            std::string(reason_name(outcome.reason)) + ", " + std::to_string(found.size()) + " names");
    return;
  }
  require(found.count(std::string(kept_name)) == 1, "the file from before is not removed");
  for (const auto& [relative, file] : found) {
    auto entry = by_path.find(relative);
    if (file.folder) {
      require(folder_of_entries(relative), "every folder made belongs to the archive", visible(relative));
      continue;
    }
    if (entry == by_path.end() || entry->second->folder) {
      require(relative == kept_name && kept_now == kept_bytes,
              "no temporary or stray file stays under the target", visible(relative));
      continue;
    }
    if (relative == kept_name && kept_now == kept_bytes && !outcome.ok()) continue;  // not replaced yet
    require(file.size == entry->second->uncompressed_size && file.crc == entry->second->crc,
            "every file under its real name is complete", visible(relative));
  }
  if (outcome.ok()) {
    for (const auto& [relative, entry] : by_path) {
      auto it = found.find(relative);
      require(it != found.end() && it->second.folder == entry->folder, "every entry is extracted",
              visible(relative));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Sandbox& box = sandbox();
  std::error_code ignored;
  fs::remove_all(box.target, ignored);
  fs::create_directory(box.target);
  write_file(box.target / kept_name, kept_bytes);
  fs::remove_all(box.outside, ignored);
  fs::create_directory(box.outside);
  write_file(box.outside / outside_file, outside_bytes);
  fs::create_directory_symlink(box.outside, box.target / link_name);
  write_file(box.archive, std::string_view(reinterpret_cast<const char*>(data), size));

  std::unique_ptr<FileSystem> native = make_native_file_system();
  ConfinedFileSystem confined(*native, box.target.string());
  CheckingObserver observer;
  Outcome outcome = extract_archive(box.archive.string(), box.target.string(), confined, observer);

  require(outcome.ok() == (outcome.reason == Reason::none), "success and reason agree");
  if (!outcome.ok()) {
    std::string message = failure_message(outcome, box.archive.string());
    require(!message.empty(), "every failure has its message", std::string(reason_name(outcome.reason)));
    for (char c : message) {
      auto b = static_cast<unsigned char>(c);
      require(b >= 0x20 || c == '\r' || c == '\n', "the message shows no control character", visible(message));
    }
  } else {
    require(observer.done() == observer.total(), "progress reaches the total on success");
  }

  ArchiveIndex index;
  std::unique_ptr<ReadableFile> file;
  bool index_read = native->open_for_reading(box.archive.string(), file).ok() && read_index(*file, index).ok();
  require(index_read || !outcome.ok(), "an archive whose index is refused is not extracted");

  std::map<std::string, FoundFile> found = survey(box);
  std::vector<std::string> outside;
  for (const auto& item : fs::recursive_directory_iterator(box.outside)) outside.push_back(item.path().string());
  require(outside == std::vector<std::string>{(box.outside / outside_file).string()} &&
              read_file(box.outside / outside_file) == outside_bytes,
          "nothing is written through the planted link");
  bool link_kept = fs::is_symlink(fs::symlink_status(box.target / link_name));
  if (!link_kept) {
    require((outcome.ok() || !fails_before_placing(outcome)) && found.count(std::string(link_name)) &&
                !found.at(std::string(link_name)).folder,
            "only a file of the archive replaces the planted link");
  }
  check_tree(found, outcome, index, index_read, read_file(box.target / kept_name));
  return 0;
}
