// The archives of an installation read before their turn, so that the drive goes on reading while
// an archive is put in place, windows come and go and folders are made. A thread of its own reads
// them one after the other, as the installation will extract them: each archive's end (where its
// index is) and then its data from the start, forward, into a buffer of a fixed budget. It never
// holds more than the budget: it waits while the extractions have not taken what it read.
//
// An extraction opens the archive through this file system as through any other: the file is
// opened as ever (a missing archive is missing still), and its bytes come from what was read
// ahead where they are there, from the file itself otherwise. Every other call goes to the file
// system it stands in front of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/zip/file_system.h"
#include "platform/zip/worker_threads.h"

namespace zeq::zip {

class ReadAheadFileSystem : public FileSystem {
 public:
  // 32 MiB: four seconds of a 52x drive, what the controls' registration and the folder dialog
  // take before the first archive of the component (an archive is put in place in under one).
  static constexpr std::size_t default_budget = 32 * 1024 * 1024;
  // An archive's end read first: its end records and an index of some thousands of entries.
  static constexpr std::size_t end_bytes = 1024 * 1024;
  static constexpr std::size_t piece_bytes = 256 * 1024;

  explicit ReadAheadFileSystem(FileSystem& inner, std::size_t budget = default_budget);
  ~ReadAheadFileSystem() override;
  ReadAheadFileSystem(const ReadAheadFileSystem&) = delete;
  ReadAheadFileSystem& operator=(const ReadAheadFileSystem&) = delete;

  // The archives (UTF-8 paths) the installation will extract, in order: reading starts with the
  // first. Replaces an earlier plan and drops what was read for it.
  void read_ahead(const std::vector<std::string>& archives);
  // Stops reading and drops everything read.
  void stop();
  // Bytes held now (for the tests of the budget).
  std::size_t held_bytes();

  // Served from what was read ahead when the path is one of the plan not extracted yet.
  FsResult open_for_reading(const std::string& path, std::unique_ptr<ReadableFile>& file) override;
  bool exists(const std::string& path) override { return inner_.exists(path); }
  bool is_folder(const std::string& path) override { return inner_.is_folder(path); }
  NodeKind kind_of(const std::string& path) override { return inner_.kind_of(path); }
  FsResult hold_folder(const std::string& path) override { return inner_.hold_folder(path); }
  void release_folders() override { inner_.release_folders(); }
  FsResult create_folder(const std::string& path) override { return inner_.create_folder(path); }
  FsResult create_new_file(const std::string& path, std::unique_ptr<WritableFile>& file) override {
    return inner_.create_new_file(path, file);
  }
  FsResult rename_over(const std::string& from, const std::string& to) override { return inner_.rename_over(from, to); }
  FsResult remove_file(const std::string& path) override { return inner_.remove_file(path); }
  FsResult remove_empty_folder(const std::string& path) override { return inner_.remove_empty_folder(path); }
  std::optional<std::uint64_t> free_space(const std::string& path) override { return inner_.free_space(path); }
  FsResult before_placing(const std::vector<std::string>& paths) override { return inner_.before_placing(paths); }

  struct Archive;

 private:
  class AheadFile;

  void read_all();
  // With the mutex held, released while the file is read: the archive's end, then its data.
  bool read_archive(Archive& archive, ReadableFile& file);
  void drop(Archive& archive);
  // With the mutex held: room for `bytes` more within the budget, or false when the archive was
  // dropped or the reading stopped meanwhile.
  bool wait_for_room(Archive& archive, std::size_t bytes);
  // With the mutex held: bytes of `archive` at `offset` into `out` from what was read, waiting
  // for them while they are being read; 0 when they must come from the file itself.
  std::size_t take(Archive& archive, std::uint64_t offset, std::span<std::uint8_t> out);

  FileSystem& inner_;
  const std::size_t budget_;
  Mutex mutex_;
  Condition changed_;
  std::vector<std::shared_ptr<Archive>> plan_;
  std::size_t reading_ = 0;      // the archive the thread reads or reads next
  std::size_t extracting_ = 0;   // the one after the last opened by an extraction
  std::size_t held_ = 0;
  bool stopping_ = false;
  std::unique_ptr<Thread> thread_;
};

}  // namespace zeq::zip
