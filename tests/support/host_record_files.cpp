/*
 * Keeps record files as real files under a temporary folder, so a test can plant bytes, run the
 * code that uses them and look at the bytes afterwards. open() turns a name into a host path,
 * settles the status from the mode and what is on the disk, and hands out a record file that owns
 * the C stream. That object remembers where the last record was read, since a rewrite goes back
 * over exactly that record. The host files last as long as the HostRecordFiles object, whose
 * destructor deletes the whole root.
 */
#include "support/host_record_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/texts.h"

namespace zeq::testing {

namespace fs = std::filesystem;

namespace {

std::string_view mode_name(OpenMode mode) {
  switch (mode) {
    case OpenMode::input: return "input";
    case OpenMode::input_output: return "input_output";
    case OpenMode::output: return "output";
    case OpenMode::extend: return "extend";
  }
  return "?";
}

// Looks at the permission bit instead of trying an open, because a privileged user's fopen would
// succeed in spite of it.
bool is_read_only(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// The mode is checked here and not left to the stream: input_output and extend share "r+b", which
// would allow both reading and writing.
class HostRecordFile : public RecordFile {
 public:
  HostRecordFile(std::FILE* file, OpenMode mode) : file_(file), mode_(mode) {}
  ~HostRecordFile() override { close(); }

  // Notes where the record starts before reading it, for rewrite(). A short read leaves have_read_
  // false, so no rewrite can follow it.
  FileStatus read(Record& record) override {
    if (!file_ || (mode_ != OpenMode::input && mode_ != OpenMode::input_output)) return status_failure;
    read_at_ = std::ftell(file_);
    have_read_ = false;
    std::size_t got = std::fread(record.data(), 1, record.size(), file_);
    if (got != record.size()) return status_end_of_file;
    have_read_ = true;
    return status_ok;
  }

  // Replaces the record read last. With 80-byte records, read_at_ is 80 after the second read, so
  // bytes 80 to 159 are overwritten and the next read starts at 160. A second rewrite without a
  // new read fails.
  FileStatus rewrite(const Record& record) override {
    if (!file_ || mode_ != OpenMode::input_output || !have_read_) return status_failure;
    have_read_ = false;
    if (std::fseek(file_, read_at_, SEEK_SET) != 0) return status_failure;
    bool written = std::fwrite(record.data(), 1, record.size(), file_) == record.size();
    // Reading may follow a write only after a positioning call.
    std::fflush(file_);
    std::fseek(file_, 0, SEEK_CUR);
    return written ? status_ok : status_failure;
  }

  FileStatus write(const Record& record) override {
    if (!file_ || (mode_ != OpenMode::output && mode_ != OpenMode::extend)) return status_failure;
    // As the product's: after the last whole record, over a shorter tail.
    if (mode_ == OpenMode::extend) {
      if (std::fseek(file_, 0, SEEK_END) != 0) return status_failure;
      const long size = std::ftell(file_);
      // ftell gives -1 on failure, which the unsigned cast below would turn into an enormous size.
      if (size < 0) return status_failure;
      const auto offset = static_cast<long>(append_offset(static_cast<std::uint64_t>(size)));
      if (std::fseek(file_, offset, SEEK_SET) != 0) return status_failure;
    }
    bool written = std::fwrite(record.data(), 1, record.size(), file_) == record.size();
    return written && std::fflush(file_) == 0 ? status_ok : status_failure;
  }

  // Clearing the pointer lets the destructor call this again without effect and makes later
  // operations fail with a status.
  void close() override {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  std::FILE* file_;
  OpenMode mode_;
  long read_at_ = 0;
  bool have_read_ = false;
};

}  // namespace

HostRecordFiles::HostRecordFiles() {
  std::string pattern = (fs::temp_directory_path() / "zeq-registry-XXXXXX").string();
  // mkdtemp replaces the X's in the buffer itself, so root_ can be taken from pattern only
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder for the registry files");
  root_ = pattern;
}

HostRecordFiles::~HostRecordFiles() {
  std::error_code ignored;
  // The error_code overload keeps a failed deletion from throwing out of the destructor.
  fs::remove_all(root_, ignored);
}

// "C:\ZEQ\A.DIR" and "c:/zeq//a.dir" both give ROOT/c/zeq/a.dir: case is folded, both separators
// count, and empty parts are dropped.
fs::path HostRecordFiles::path_of(std::string_view name) const {
  fs::path path = root_;
  std::string part;
  auto flush = [&] {
    if (!part.empty()) path /= part;
    part.clear();
  };
  for (char c : name) {
    if (c == '/' || c == '\\') {
      flush();
    } else if (c == ':') {
      continue;  // "c:" becomes the folder "c"
    } else {
      part += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  flush();
  return path;
}

std::unique_ptr<RecordFile> HostRecordFiles::open(std::string_view name, OpenMode mode, FileStatus& status) {
  fs::path path = path_of(name);
  bool exists = fs::is_regular_file(path);
  std::FILE* file = nullptr;
  // Stays for whatever yields no stream other than a missing file: a read-only file, an existing
  // file opened for output, a missing parent folder or a failed fopen.
  status = status_failure;
  switch (mode) {
    case OpenMode::input:
      if (!exists) status = status_not_found;
      else file = std::fopen(path.c_str(), "rb");
      break;
    // Extend does not use an append mode, since that would put each write at the very end whatever
    // fseek did, and write() could not cover a partial last record.
    case OpenMode::input_output:
    case OpenMode::extend:
      if (!exists) status = status_not_found;
      else if (!is_read_only(path)) file = std::fopen(path.c_str(), "r+b");
      break;
    case OpenMode::output:
      // Creates a missing file; an existing one is never emptied.
      if (!exists && fs::is_directory(path.parent_path())) file = std::fopen(path.c_str(), "wb");
      break;
  }
  if (file) status = status_ok;
  // Recorded once the status is settled but before the null return, so refused opens are listed
  // too.
  opens.push_back(std::string(mode_name(mode)) + " " + std::string(name) + " " +
                  std::string(status.begin(), status.end()));
  if (!file) return nullptr;
  return std::make_unique<HostRecordFile>(file, mode);
}

// Unlike an open for output, this replaces a file that already exists.
void HostRecordFiles::put(std::string_view name, std::string_view bytes) {
  fs::path path = path_of(name);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> HostRecordFiles::contents(std::string_view name) const {
  std::ifstream in(path_of(name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void HostRecordFiles::make_read_only(std::string_view name) {
  fs::permissions(path_of(name), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// Text beyond an item's width is cut, so the line stays at 6 + 69 + 3 + 2 = 80 bytes.
std::string registry_line(std::string_view version, std::string_view folder, std::string_view pos_mark) {
  return padded(version, 6) + padded(folder, 69) + padded(pos_mark, 3) + "\r\n";
}

std::string blank_registry_line() { return std::string(78, ' ') + "\r\n"; }

}  // namespace zeq::testing
