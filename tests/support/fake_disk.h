// A model of the machine's disk for the flow tests: files with their contents and folders, by
// name as the installer spells it (compared without regard to case, "/" the same as "\").
// Every operation that changes it can be made to fail at its Nth call, and the run can be cut off
// after the Nth change (as by a power cut: the next change throws PowerCut before it is made).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_keeper.h"
#include "items/module_requests.h"
#include "registry/record_file.h"

namespace zeq::testing {

// Thrown when the run is cut off; nothing of the installer's runs after it.
struct PowerCut {};

class FakeDisk {
 public:
  struct Entry {
    std::string name;
    bool folder = false;
    std::string contents;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  static std::string key(std::string_view name);

  bool exists(std::string_view name) const { return entries.count(key(name)) != 0; }
  bool is_file(std::string_view name) const;
  bool is_folder(std::string_view name) const;
  const std::string* contents(std::string_view name) const;
  void put_file(std::string_view name, std::string_view contents);
  void put_folder(std::string_view name);
  void erase(std::string_view name) {
    if (recording && exists(name)) events.push_back({Event::Kind::remove, key(name), {}});
    entries.erase(key(name));
  }
  bool holds_anything_below(std::string_view folder) const;

  // Counts a change called `operation`; false when it is the one made to fail. Throws PowerCut
  // when the run is cut off before it.
  bool change(std::string_view operation);
  // Whether the next change would be cut off (a journal write is then left half written).
  bool cut_is_due() const { return cut_after && changes_made == *cut_after; }

  // The disk as a comparable value: name -> contents, folders as "<folder>".
  std::map<std::string, std::string> state() const;

  std::map<std::string, Entry> entries;
  struct Fault {
    std::string operation;
    std::size_t nth;  // from 1
  };
  std::optional<Fault> fail;
  std::optional<std::size_t> cut_after;
  std::size_t changes_made = 0;
  std::map<std::string, std::size_t, std::less<>> calls;  // changes by operation

  // What reaches the disk when, for the tests of its order: while `recording`, each file's
  // contents as they are put, each removal and each flush of a file (by key), in order.
  struct Event {
    enum class Kind { write, remove, flush } kind;
    std::string name;
    std::string contents;  // of a write
  };
  bool recording = false;
  std::vector<Event> events;
  void flushed(std::string_view name) {
    if (recording && is_file(name)) events.push_back({Event::Kind::flush, key(name), {}});
  }
};

// Registry files on the fake disk. Writes and rewrites count as changes "registry write".
class DiskRecordFiles : public RecordFileSystem {
 public:
  explicit DiskRecordFiles(FakeDisk& disk) : disk_(disk) {}
  std::unique_ptr<RecordFile> open(std::string_view name, OpenMode mode, FileStatus& status) override;

 private:
  FakeDisk& disk_;
};

// The extraction module over the fake disk: each archive holds files (name below the target,
// with "\", and contents). It writes every file under a temporary name first and then renames
// them over their real names, telling the keeper before each, as the real module does in
// setup.exe. An archive not on the disk, not in the table, or named in `damaged` reports "ERR"
// before anything is written; a change that fails ends it with "ERR" too. Each extraction goes
// into the journal as the scripted module's do ("unzip <archive> -> <target>[ ERR]").
class DiskUnzip : public UnzipModule {
 public:
  DiskUnzip(FakeDisk& disk, std::vector<std::string>& journal) : disk_(disk), journal_(journal) {}
  std::int32_t call(UnzipRequest& request) override;
  void release() override {}

  FileKeeper* keeper = nullptr;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> archives;  // by key
  std::vector<std::string> damaged;  // archive names, as keys
  std::vector<std::string> extractions() const;  // "archive -> target"
  bool reported_error = false;

 private:
  bool extract(const std::vector<std::pair<std::string, std::string>>& files, const std::string& target);
  FakeDisk& disk_;
  std::vector<std::string>& journal_;
  unsigned temporary_counter_ = 0;
};

}  // namespace zeq::testing
