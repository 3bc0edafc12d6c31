#include "platform/zip/keeping_file_system.h"

#include "core/windows1252.h"

namespace zeq::zip {

namespace {

// The keeper's names are Windows-1252; a name that it cannot write cannot be put back either.
std::optional<std::string> keeper_name(const std::string& utf8_path) { return cp1252::from_utf8(utf8_path); }

FsResult not_noted(const std::string& path) {
  return {FsStatus::failed, "the installation could not note " + path};
}

}  // namespace

FsResult KeepingFileSystem::create_folder(const std::string& path) {
  if (keeper_ && !inner_.exists(path)) {
    std::optional<std::string> name = keeper_name(path);
    if (!name || !keeper_->note_new_folder(*name)) return not_noted(path);
  }
  return inner_.create_folder(path);
}

// The extractor's temporaries: noted as they are made, flushed to the disk with the notes of the
// archive's placement, before anything is put in place.
FsResult KeepingFileSystem::create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) {
  if (keeper_ && !inner_.exists(path)) {
    std::optional<std::string> name = keeper_name(path);
    if (!name || !keeper_->note_new_file(*name, false)) return not_noted(path);
  }
  return inner_.create_new_file(path, file);
}

FsResult KeepingFileSystem::before_placing(const std::vector<std::string>& paths) {
  planned_.clear();
  if (!keeper_) return {};
  for (const std::string& path : paths) {
    std::optional<std::string> name = keeper_name(path);
    if (!name) return not_noted(path);
    if (inner_.exists(path)) {
      std::optional<std::string> aside = keeper_->aside_name(*name, false);
      if (!aside) return not_noted(path);
      planned_[path] = cp1252::to_utf8(*aside);
    } else {
      if (!keeper_->note_new_file(*name, false)) return not_noted(path);
      planned_[path] = std::string();
    }
  }
  if (!keeper_->flush()) return not_noted(paths.empty() ? std::string() : paths.front());
  return {};
}

FsResult KeepingFileSystem::rename_over(const std::string& from, const std::string& to) {
  if (!keeper_) return inner_.rename_over(from, to);
  if (auto planned = planned_.find(to); planned != planned_.end()) {
    const bool replacing = inner_.exists(to);
    if (replacing && !planned->second.empty()) {
      // A file in use refuses this rename as it would the replacement: the extractor asks about it.
      FsResult kept = inner_.rename_over(to, planned->second);
      if (!kept.ok()) return kept;
    }
    if (!replacing || !planned->second.empty()) return inner_.rename_over(from, to);
  }
  std::optional<std::string> name = keeper_name(to);
  if (!name) return not_noted(to);
  if (inner_.exists(to)) {
    std::optional<std::string> aside = keeper_->aside_name(*name);
    if (!aside) return not_noted(to);
    // A file in use refuses this rename as it would the replacement: the extractor asks about it.
    FsResult kept = inner_.rename_over(to, cp1252::to_utf8(*aside));
    if (!kept.ok()) return kept;
  } else if (!keeper_->note_new_file(*name)) {
    return not_noted(to);
  }
  return inner_.rename_over(from, to);
}

}  // namespace zeq::zip
