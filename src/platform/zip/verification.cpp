#include "platform/zip/verification.h"

#include <set>
#include <string>

#include "platform/zip/worker_threads.h"

namespace zeq::zip {

namespace {

class DiscardedFile : public WritableFile {
 public:
  FsResult write(std::span<const std::uint8_t>) override { return {}; }
  FsResult set_time(const FileTime&) override { return {}; }
  FsResult close() override { return {}; }
};

// Reads from the real file system; keeps the extraction's folders and files as names only, so
// that it finds them as it made them. Workers create files from their threads: the names are
// kept under a lock.
class ReadOnlyTarget : public FileSystem {
 public:
  explicit ReadOnlyTarget(FileSystem& source) : source_(source) { folders_.insert("/"); }

  FsResult open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    return source_.open_for_reading(path, file);
  }
  bool exists(const std::string& path) override {
    Lock lock(mutex_);
    return folders_.count(path) || files_.count(path);
  }
  bool is_folder(const std::string& path) override {
    Lock lock(mutex_);
    return folders_.count(path) != 0;
  }
  // Names only: no link can be among them.
  NodeKind kind_of(const std::string& path) override {
    Lock lock(mutex_);
    if (folders_.count(path)) return NodeKind::folder;
    return files_.count(path) ? NodeKind::file : NodeKind::missing;
  }
  FsResult hold_folder(const std::string& path) override {
    if (kind_of(path) != NodeKind::folder) return {FsStatus::failed, path + ": not a folder"};
    return {};
  }
  void release_folders() override {}
  FsResult create_folder(const std::string& path) override {
    Lock lock(mutex_);
    if (files_.count(path)) return {FsStatus::failed, "a file holds the name"};
    return {folders_.insert(path).second ? FsStatus::ok : FsStatus::exists, {}};
  }
  FsResult create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    Lock lock(mutex_);
    if (folders_.count(path) || !files_.insert(path).second) return {FsStatus::exists, {}};
    file = std::make_unique<DiscardedFile>();
    return {};
  }
  FsResult rename_over(const std::string& from, const std::string& to) override {
    Lock lock(mutex_);
    files_.erase(from);
    files_.insert(to);
    return {};
  }
  FsResult remove_file(const std::string& path) override {
    Lock lock(mutex_);
    files_.erase(path);
    return {};
  }
  FsResult remove_empty_folder(const std::string& path) override {
    Lock lock(mutex_);
    folders_.erase(path);
    return {};
  }
  std::optional<std::uint64_t> free_space(const std::string&) override { return std::nullopt; }

 private:
  FileSystem& source_;
  Mutex mutex_;
  std::set<std::string> folders_;
  std::set<std::string> files_;
};

}  // namespace

Outcome verify_archive(std::string_view archive_path, FileSystem& fs, const ExtractionOptions& options) {
  ReadOnlyTarget target(fs);
  // The target is a name only, below a root that exists.
  ExtractionObserver quiet;
  return extract_archive(archive_path, "/verified", target, quiet, options);
}

}  // namespace zeq::zip
