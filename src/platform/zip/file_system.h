// What the extractor needs from the file system, and nothing more. Paths are UTF-8; each platform
// converts them at its own border (UTF-16 for the wide Windows calls). The extractor joins paths
// with '/', which Windows accepts as a separator.
//
// Implementations: posix_file_system.cpp (native tests and the command-line driver) and
// win32_file_system.cpp (setup.exe); make_native_file_system() gives the one of the build. The
// extraction's workers call create_new_file, the files it makes and rename_over from their own
// threads, for different files at once (see extract_archive).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeq::zip {

enum class FsStatus {
  ok,
  exists,     // create_folder: already a folder; create_new_file: the name is taken
  not_found,  // the file or a folder on its path does not exist
  in_use,     // another program holds the file (Windows: sharing or access violation)
  disk_full,
  failed,
};

// What a name on the disk is, seen without following it: a link is a symbolic link or, on
// Windows, any reparse point (a junction among them); folder_link one that stands for a folder.
enum class NodeKind { missing, file, folder, file_link, folder_link };

struct FsResult {
  FsStatus status = FsStatus::ok;
  std::string detail;  // the system's words when not ok

  bool ok() const { return status == FsStatus::ok; }
};

// The modification time of an extracted file: UTC seconds when the archive holds them (extended
// timestamp), otherwise the local calendar time of the entry's DOS fields.
struct FileTime {
  std::optional<std::int64_t> utc_seconds;
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// A file open for reading at any offset.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  virtual std::uint64_t size() const = 0;
  // Reads up to buffer.size() bytes at offset; `got` is 0 only at the end of the file.
  virtual FsResult read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) = 0;
};

// A new file being written. Destroying it without close() closes it too (the caller then removes
// it, as it is incomplete).
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual FsResult write(std::span<const std::uint8_t> bytes) = 0;
  // Set before close; the rename that puts the file in place keeps it.
  virtual FsResult set_time(const FileTime& time) = 0;
  virtual FsResult close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual FsResult open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) = 0;
  // Any kind of file system object.
  virtual bool exists(const std::string& path) = 0;
  virtual bool is_folder(const std::string& path) = 0;
  virtual NodeKind kind_of(const std::string& path) = 0;
  // Keeps the folder at `path`, checked to be a plain folder (not a link), as it is until
  // release_folders(), as far as the system allows: every file and folder directly in a held
  // folder is made, renamed and removed by its name relative to it (openat and the like;
  // NtCreateFile with it as root on Windows), wherever its path may point meanwhile, at a cost
  // that does not grow with the depth. A bounded number stay open (HeldFolders); Windows opens
  // them without sharing deletion, so that one cannot be renamed or removed while it is open.
  // failed when it is not a plain folder (any more); a plain folder that cannot be held is used
  // as it was checked.
  virtual FsResult hold_folder(const std::string& path) = 0;
  virtual void release_folders() = 0;
  // One level: ok when made, exists when already a folder, failed when a file holds the name.
  virtual FsResult create_folder(const std::string& path) = 0;
  // Creates a file that did not exist (exists when the name is taken).
  virtual FsResult create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) = 0;
  // Moves `from` to `to`, replacing a file already there.
  virtual FsResult rename_over(const std::string& from, const std::string& to) = 0;
  virtual FsResult remove_file(const std::string& path) = 0;
  // A held folder is let go first.
  virtual FsResult remove_empty_folder(const std::string& path) = 0;
  // Called once before the files of an archive are renamed over their real names, with all of
  // them: a file system that notes what it replaces does so here at once. Not ok: none is placed.
  virtual FsResult before_placing(const std::vector<std::string>& /*paths*/) { return {}; }
  // Bytes free for this user on the drive that holds `path`, or would hold it once created
  // (the nearest existing folder above it is asked); nothing when the system cannot tell.
  virtual std::optional<std::uint64_t> free_space(const std::string& path) = 0;
};

// The file system of the platform this was built for.
std::unique_ptr<FileSystem> make_native_file_system();

}  // namespace zeq::zip
