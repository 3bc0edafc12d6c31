// The extractor's file system in setup.exe: another file system (Windows' own) with the
// installation told before each change, so that the installation can undo it whole. A file that
// a rename would replace is first kept aside beside it; every file and folder made where there
// was nothing is noted before it is made. Calls may come from the extractor's workers: the keeper
// takes them one at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/file_keeper.h"
#include "platform/zip/file_system.h"

namespace zeq::zip {

class KeepingFileSystem : public FileSystem {
 public:
  explicit KeepingFileSystem(FileSystem& inner) : inner_(inner) {}
  // The installation that is told; none: the changes go through untold.
  void keep_for(FileKeeper& keeper) { keeper_ = &keeper; }
  FileKeeper* keeper() const { return keeper_; }

  FsResult open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
    return inner_.open_for_reading(path, file);
  }
  bool exists(const std::string& path) override { return inner_.exists(path); }
  bool is_folder(const std::string& path) override { return inner_.is_folder(path); }
  NodeKind kind_of(const std::string& path) override { return inner_.kind_of(path); }
  FsResult hold_folder(const std::string& path) override { return inner_.hold_folder(path); }
  void release_folders() override { inner_.release_folders(); }
  FsResult create_folder(const std::string& path) override;
  FsResult create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) override;
  FsResult rename_over(const std::string& from, const std::string& to) override;
  FsResult remove_file(const std::string& path) override { return inner_.remove_file(path); }
  FsResult remove_empty_folder(const std::string& path) override { return inner_.remove_empty_folder(path); }
  std::optional<std::uint64_t> free_space(const std::string& path) override { return inner_.free_space(path); }
  // Notes, for all the files of the archive at once, what each replaces or makes, and flushes
  // the notes to the disk in one write.
  FsResult before_placing(const std::vector<std::string>& paths) override;

 private:
  FileSystem& inner_;
  FileKeeper* keeper_ = nullptr;
  // The archive being placed: each real name with the name its earlier file goes aside to
  // (empty: a new file). Made before the renames and only read while they run.
  std::map<std::string, std::string> planned_;
};

}  // namespace zeq::zip
