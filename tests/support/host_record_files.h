// Registry files for the native tests: real files under a temporary root folder, the registry's
// name "c:/zeqexemf/zeqinst.dir" kept as ROOT/c/zeqexemf/zeqinst.dir. The statuses are those of
// the product's record files: "35" for a missing file, "10" at the end of the file and for a short
// last record, "30" for any other failure. A file without its owner's write permission behaves
// like a read-only file on Windows (even for a privileged user): it opens for reading only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/record_file.h"

namespace zeq::testing {

// The registry files of the two runtimes, by the names the installer opens them with.
inline constexpr const char* mf_file = "c:/zeqexemf/zeqinst.dir";
inline constexpr const char* rm_file = "c:/zeqexerm/zeqinst.dir";

class HostRecordFiles : public RecordFileSystem {
 public:
  HostRecordFiles();  // a fresh, empty root
  ~HostRecordFiles() override;
  HostRecordFiles(const HostRecordFiles&) = delete;
  HostRecordFiles& operator=(const HostRecordFiles&) = delete;

  std::unique_ptr<RecordFile> open(std::string_view name, OpenMode mode, FileStatus& status) override;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path path_of(std::string_view name) const;
  // Writes the file whole, creating its folders.
  void put(std::string_view name, std::string_view bytes);
  // The whole file, or nothing when it does not exist.
  std::optional<std::string> contents(std::string_view name) const;
  void make_read_only(std::string_view name);

  // "input c:/zeqexemf/zeqinst.dir 00": every open, with its mode and status.
  std::vector<std::string> opens;

 private:
  std::filesystem::path root_;
};

// An 80-byte registry line: version (6), folder (69), pos mark (3), CR LF; each blank-padded.
std::string registry_line(std::string_view version, std::string_view folder, std::string_view pos_mark = "");
// A blanked registry line: 78 blanks, CR LF.
std::string blank_registry_line();

}  // namespace zeq::testing
