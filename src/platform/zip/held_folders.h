// The folders a file system holds during an extraction (FileSystem::hold_folder), kept as a tree
// of names below the few held by their whole paths (the target, or the highest folder made above
// it), each with what it was when it was checked. Every file and folder directly in a held folder
// is reached by its one name relative to it, so a call costs the same however deep the folder.
// At most `most_open` folders are open at once: one let go is opened again from its nearest open
// ancestor, one name at a time, none followed, and must be the very folder it was (its identity),
// otherwise it is refused. A folder removed opens the one above it from below where the system
// can, so that removing a deep chain from its bottom opens each folder once. The platform's file
// system opens, identifies and closes folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/zip/file_system.h"
#include "platform/zip/worker_threads.h"

namespace zeq::zip {

class HeldFolders {
 public:
  using Handle = std::intptr_t;  // a descriptor, or a Windows handle
  struct Identity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
  };

  // The platform's side. A folder opened is never a link: a link, or anything but a folder, is
  // refused (failed).
  class Opener {
   public:
    virtual ~Opener() = default;
    // The folder `name` directly in the open folder `parent`.
    virtual FsResult open_in(Handle parent, const std::string& name, Handle& folder, Identity& identity) = 0;
    // The folder at a whole path; only its last name is not followed.
    virtual FsResult open_path(const std::string& path, Handle& folder, Identity& identity) = 0;
    // The folder above the open `folder`, by the system's own name for it (never a link), where
    // there is one; false otherwise. Whatever it opens is checked against the folder held there.
    virtual bool open_parent(Handle folder, Handle& parent, Identity& identity) = 0;
    virtual void close(Handle folder) = 0;
  };

  // A held folder kept open while this lives; none when the folder is not held.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    ~Lease();
    bool held() const { return owner_ != nullptr; }
    Handle handle() const { return handle_; }

   private:
    friend class HeldFolders;
    HeldFolders* owner_ = nullptr;
    std::uint32_t node_ = 0;
    Handle handle_ = 0;
  };

  // `separators`: what divides the names of a path ("/" natively, "/\\" on Windows).
  HeldFolders(Opener& opener, std::string_view separators, std::size_t most_open = 64);
  ~HeldFolders();
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;

  // Holds the folder at `path`: opened in the held folder above it when there is one (by its
  // whole path otherwise), not followed. Holding it again does nothing.
  FsResult hold(const std::string& path);
  // Holds the folder just made at `path` in the held folder above it, by the handle it was made
  // with (which the held folders now own), as identified then.
  void adopt(const std::string& path, Handle folder, const Identity& identity);
  // Where a name is: the held folder that holds `path`'s last name, open, and that name. Not
  // held: the caller goes by the whole path. `error` is set when it is held but is no longer the
  // folder it was.
  struct Place {
    Lease folder;
    std::string_view name;
    FsResult error;
  };
  Place place_of(std::string_view path);
  // The folder at `path` is let go and forgotten, with everything held below it (it is about to
  // be removed).
  void forget(std::string_view path);
  void release();
  // Folders open now (for the tests of the bound).
  std::size_t open_count();

 private:
  static constexpr std::uint32_t none = 0xFFFFFFFFu;
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };
  struct NameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
  };
  struct Node {
    std::uint32_t parent = none;
    std::string name;  // the whole path for a folder held by it
    Identity identity;
    Handle handle = 0;
    bool open = false;
    bool alive = false;
    unsigned pins = 0;
    std::list<std::uint32_t>* listed_in = nullptr;  // unused_ or marks_, when in either
    std::list<std::uint32_t>::iterator listed_at;
    std::unordered_map<std::string, std::uint32_t, NameHash, NameEqual> children;
  };

  bool is_separator(char c) const { return separators_.find(c) != std::string_view::npos; }
  std::uint32_t node_at(std::string_view path);
  void remember(std::string_view path, std::uint32_t node);
  std::uint32_t add_node(std::uint32_t parent, std::string name, Handle handle, const Identity& identity);
  FsResult open_node(std::uint32_t node);
  void pin(std::uint32_t node);
  void unpin(std::uint32_t node, bool mark = false);
  void list_in(std::list<std::uint32_t>& list, std::uint32_t node);
  void unlist(std::uint32_t node);
  void close_node(std::uint32_t node);
  void close_unused_beyond_bound();
  void drop(std::uint32_t node);
  void open_from_below(std::uint32_t node, std::uint32_t child);

  Opener& opener_;
  std::string separators_;
  std::size_t most_open_;
  Mutex mutex_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> roots_;
  // The folders looked up last, by whole path: most calls name one of them or a folder just
  // below, so finding a folder costs the length of its path, not a walk from the root.
  std::vector<std::pair<std::string, std::uint32_t>> recent_;
  std::size_t next_recent_ = 0;
  std::list<std::uint32_t> unused_;  // open, not in use, not a root: the first is let go first
  // Open, not in use, kept by walks down a deep chain for the walks after them to start from: let
  // go after the unused ones, the first first, at most a quarter of the bound.
  std::list<std::uint32_t> marks_;
  std::size_t open_ = 0;
};

// The opener of the platform this was built for, as its file system uses it.
std::unique_ptr<HeldFolders::Opener> make_native_opener();

}  // namespace zeq::zip
