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
#include "primitives/operating_system.h"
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
  // Whether the next change would be cut off (a journal write is then left torn, as `torn` says).
  bool cut_is_due() const { return cut_after && changes_made == *cut_after; }
  // What a journal write cut off leaves: its first half, or as many zeros or stray bytes as it
  // had (an append whose length reached the disk and its bytes not).
  enum class TornWrite { half, zeros, stray };
  TornWrite torn = TornWrite::half;
  std::string torn_bytes(std::string_view bytes) const;

  // The disk as a comparable value: name -> contents, folders as "<folder>".
  std::map<std::string, std::string> state() const;

  // ---- Sharing, missing drives and restarts ----
  // Files open in another program. A library loaded (`image`) can be renamed, and stays in use
  // under its new name, but not removed or replaced; a file opened sharing nothing
  // (`exclusive`: another installer's journal) cannot be read, renamed or removed either.
  enum class Sharing { image, exclusive };
  std::map<std::string, Sharing> open_elsewhere;  // by key
  std::optional<Sharing> sharing_of(std::string_view name) const;
  // Moves a file to another name, its sharing with it.
  void move_file(std::string_view from, std::string_view to);
  // Drive letters (lower case) that are not there: nothing on them can be reached.
  std::string missing_drives;
  bool reachable(std::string_view name) const;
  // What Windows removes when it starts next; the restart removes it and lets go of every file.
  std::vector<std::string> removals_at_restart;
  void restart();

  std::map<std::string, Entry> entries;
  struct Fault {
    std::string operation;
    std::size_t nth;  // from 1
  };
  std::optional<Fault> fail;
  std::optional<std::size_t> cut_after;
  std::size_t changes_made = 0;
  std::map<std::string, std::size_t, std::less<>> calls;  // changes by operation

  // ---- Links, owners and access lists: the places a standard user may have turned ----
  // A link at `name` (to a folder, as a junction is) leading to `target`; the disk does not
  // follow it, so a write through it would be a write beside the target.
  void plant_link(std::string_view name, std::string_view target);
  bool is_link(std::string_view name) const { return links.count(key(name)) != 0; }
  OwnerKind owner_of(std::string_view name) const;
  std::map<std::string, std::string> links;         // by key: what each leads to
  std::map<std::string, OwnerKind> owners;          // by key; any other name is the administrators'
  std::vector<std::string> unexaminable;            // keys of names whose facts cannot be read
  std::map<std::string, FolderAccess> access_lists;  // by key: what each folder protected got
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
