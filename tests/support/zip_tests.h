// What the extractor's tests share: the builder's names in the extractor's namespace, an entry
// made in one expression, and the native file system passed through for a test to change a call.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/zip/file_system.h"
#include "support/zip_builder.h"

namespace zeq::testing {

// An entry with its name and data, and whatever else the case changes.
inline ZipEntry entry(std::string name, std::string data, std::function<void(ZipEntry&)> change = {}) {
  ZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  if (change) change(e);
  return e;
}

// The native file system, every call passed on; a test overrides the calls it counts or fails.
class PassThroughFileSystem : public zip::FileSystem {
 public:
  using FsResult = zip::FsResult;
  FsResult open_for_reading(const std::string& path, std::unique_ptr<zip::ReadableFile>& file) override {
    return real->open_for_reading(path, file);
  }
  bool exists(const std::string& path) override { return real->exists(path); }
  bool is_folder(const std::string& path) override { return real->is_folder(path); }
  zip::NodeKind kind_of(const std::string& path) override { return real->kind_of(path); }
  FsResult hold_folder(const std::string& path) override { return real->hold_folder(path); }
  void release_folders() override { real->release_folders(); }
  FsResult create_folder(const std::string& path) override { return real->create_folder(path); }
  FsResult create_new_file(const std::string& path, std::unique_ptr<zip::WritableFile>& file) override {
    return real->create_new_file(path, file);
  }
  FsResult rename_over(const std::string& from, const std::string& to) override { return real->rename_over(from, to); }
  FsResult remove_file(const std::string& path) override { return real->remove_file(path); }
  FsResult remove_empty_folder(const std::string& path) override { return real->remove_empty_folder(path); }
  FsResult before_placing(const std::vector<std::string>& paths) override { return real->before_placing(paths); }
  std::optional<std::uint64_t> free_space(const std::string& path) override { return real->free_space(path); }

  std::unique_ptr<zip::FileSystem> real = zip::make_native_file_system();
};

}  // namespace zeq::testing

namespace zeq::zip {

namespace fs = std::filesystem;
using testing::entry;
using testing::incompressible;
using testing::read_bytes;
using testing::TemporaryFolder;
using testing::tree_of;
using testing::write_bytes;
using testing::ZipBuilder;
using testing::ZipEntry;

}  // namespace zeq::zip
