#include "platform/zip/held_folders.h"

#include <algorithm>
#include <utility>

namespace zeq::zip {

namespace {

// Enough for the folders the workers are in and the one the calling thread makes.
constexpr std::size_t recent_paths = 8;

}  // namespace

HeldFolders::Lease::Lease(Lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), node_(other.node_), handle_(other.handle_) {}

HeldFolders::Lease& HeldFolders::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    this->~Lease();
    owner_ = std::exchange(other.owner_, nullptr);
    node_ = other.node_;
    handle_ = other.handle_;
  }
  return *this;
}

HeldFolders::Lease::~Lease() {
  if (!owner_) return;
  Lock lock(owner_->mutex_);
  owner_->unpin(node_);
  owner_ = nullptr;
}

HeldFolders::HeldFolders(Opener& opener, std::string_view separators, std::size_t most_open)
    : opener_(opener), separators_(separators), most_open_(most_open) {}

HeldFolders::~HeldFolders() { release(); }

std::uint32_t HeldFolders::node_at(std::string_view path) {
  // The longest folder known whose path begins this one, then the names below it.
  std::uint32_t base = none;
  std::size_t base_length = 0;
  auto consider = [&](std::string_view known, std::uint32_t node) {
    if (known.size() > path.size() || (base != none && known.size() <= base_length)) return;
    if (path.compare(0, known.size(), known) != 0) return;
    if (known.size() < path.size() && !is_separator(path[known.size()]) &&
        !(!known.empty() && is_separator(known.back()))) {
      return;
    }
    base = node;
    base_length = known.size();
  };
  // Most often the very folder looked up or held last, or one just above it (folders removed
  // from the deepest up).
  std::uint32_t above = none;
  std::size_t fewest_steps = 0;
  for (const auto& [known, node] : recent_) {
    if (known == path) return node;
    if (known.size() <= path.size() || known.compare(0, path.size(), path) != 0 || !is_separator(known[path.size()])) {
      continue;
    }
    std::size_t steps = 0;
    for (std::size_t at = path.size(); at < known.size(); ++at) {
      if (is_separator(known[at]) && at + 1 < known.size() && !is_separator(known[at + 1])) ++steps;
    }
    if (above == none || steps < fewest_steps) {
      above = node;
      fewest_steps = steps;
    }
  }
  if (above != none) {
    for (std::size_t i = 0; i < fewest_steps && above != none; ++i) above = nodes_[above].parent;
    if (above != none) {
      remember(path, above);
      return above;
    }
  }
  for (const auto& [known, node] : recent_) consider(known, node);
  for (std::uint32_t root : roots_) consider(nodes_[root].name, root);
  if (base == none) return none;
  std::uint32_t node = base;
  for (std::size_t at = base_length; at < path.size();) {
    if (is_separator(path[at])) {
      ++at;
      continue;
    }
    std::size_t end = path.find_first_of(separators_, at);
    if (end == std::string_view::npos) end = path.size();
    auto child = nodes_[node].children.find(path.substr(at, end - at));
    if (child == nodes_[node].children.end()) return none;
    node = child->second;
    at = end;
  }
  if (base_length != path.size()) remember(path, node);
  return node;
}

void HeldFolders::remember(std::string_view path, std::uint32_t node) {
  if (recent_.size() < recent_paths) {
    recent_.emplace_back(std::string(path), node);
  } else {
    recent_[next_recent_++ % recent_paths] = {std::string(path), node};
  }
}

std::uint32_t HeldFolders::add_node(std::uint32_t parent, std::string name, Handle handle, const Identity& identity) {
  std::uint32_t node;
  if (!free_.empty()) {
    node = free_.back();
    free_.pop_back();
  } else {
    node = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  Node& added = nodes_[node];
  added.parent = parent;
  added.name = std::move(name);
  added.identity = identity;
  added.handle = handle;
  added.open = true;
  added.alive = true;
  added.pins = 0;
  added.listed_in = nullptr;
  ++open_;
  if (parent == none) {
    roots_.push_back(node);
  } else {
    nodes_[parent].children.emplace(nodes_[node].name, node);
    list_in(unused_, node);
  }
  return node;
}

void HeldFolders::list_in(std::list<std::uint32_t>& list, std::uint32_t node) {
  nodes_[node].listed_at = list.insert(list.end(), node);
  nodes_[node].listed_in = &list;
}

void HeldFolders::unlist(std::uint32_t node) {
  Node& n = nodes_[node];
  if (!n.listed_in) return;
  n.listed_in->erase(n.listed_at);
  n.listed_in = nullptr;
}

void HeldFolders::pin(std::uint32_t node) {
  if (nodes_[node].pins++ == 0) unlist(node);
}

void HeldFolders::unpin(std::uint32_t node, bool mark) {
  Node& n = nodes_[node];
  if (--n.pins > 0 || !n.alive || !n.open || n.parent == none) return;
  if (mark) {
    list_in(marks_, node);
    if (marks_.size() > most_open_ / 4) close_node(marks_.front());
  } else {
    list_in(unused_, node);
  }
  close_unused_beyond_bound();
}

void HeldFolders::close_node(std::uint32_t node) {
  Node& n = nodes_[node];
  if (!n.open) return;
  opener_.close(n.handle);
  n.open = false;
  --open_;
  unlist(node);
}

void HeldFolders::close_unused_beyond_bound() {
  while (open_ > most_open_ && !unused_.empty()) close_node(unused_.front());
  while (open_ > most_open_ && !marks_.empty()) close_node(marks_.front());
}

// Leaves the folder open and pinned: opened again from its nearest open ancestor when it was let go.
FsResult HeldFolders::open_node(std::uint32_t node) {
  if (nodes_[node].open) {
    pin(node);
    return {};
  }
  std::vector<std::uint32_t> closed;  // from the folder up to the first open one, which a root always is
  for (std::uint32_t at = node; !nodes_[at].open; at = nodes_[at].parent) closed.push_back(at);
  // The folders 32, 64, 128 ... above the one wanted stay open after the walk, let go after the
  // others (marks_), so that later walks down do not close them: folders removed one after the
  // other up a deep chain then each start a short walk.
  std::vector<std::uint32_t> kept;
  auto let_go = [&](std::uint32_t folder, std::size_t above_wanted) {
    if (above_wanted >= 32 && (above_wanted & (above_wanted - 1)) == 0) {
      kept.push_back(folder);
    } else {
      unpin(folder);
    }
  };
  std::uint32_t parent = nodes_[closed.back()].parent;
  std::size_t parent_above = closed.size();
  pin(parent);
  FsResult r;
  for (std::size_t i = closed.size(); i-- > 0;) {
    Node& folder = nodes_[closed[i]];
    Handle handle = 0;
    Identity identity;
    r = opener_.open_in(nodes_[parent].handle, folder.name, handle, identity);
    if (r.ok() && !(identity == folder.identity)) {
      opener_.close(handle);
      r = {FsStatus::failed, folder.name + ": no longer the folder that was checked"};
    }
    if (!r.ok()) {
      unpin(parent);
      break;
    }
    folder.handle = handle;
    folder.open = true;
    ++open_;
    pin(closed[i]);
    let_go(parent, parent_above);
    parent = closed[i];
    parent_above = i;
  }
  for (std::uint32_t folder : kept) unpin(folder, true);
  return r;
}

FsResult HeldFolders::hold(const std::string& path) {
  Lock lock(mutex_);
  if (node_at(path) != none) return {};
  std::size_t cut = path.find_last_of(separators_);
  std::string_view name = cut == std::string::npos ? std::string_view() : std::string_view(path).substr(cut + 1);
  std::uint32_t parent = none;
  if (!name.empty() && cut > 0) {
    std::string_view above = std::string_view(path).substr(0, cut);
    if (above.size() == 2 && above[1] == ':') above = std::string_view(path).substr(0, cut + 1);
    parent = node_at(above);
  }
  Handle handle = 0;
  Identity identity;
  if (parent == none) {
    if (FsResult r = opener_.open_path(path, handle, identity); !r.ok()) return r;
    add_node(none, path, handle, identity);
    return {};
  }
  if (FsResult r = open_node(parent); !r.ok()) return r;
  FsResult r = opener_.open_in(nodes_[parent].handle, std::string(name), handle, identity);
  if (r.ok()) remember(path, add_node(parent, std::string(name), handle, identity));
  unpin(parent);
  close_unused_beyond_bound();
  return r;
}

void HeldFolders::adopt(const std::string& path, Handle folder, const Identity& identity) {
  Lock lock(mutex_);
  std::size_t cut = path.find_last_of(separators_);
  std::uint32_t parent = none;
  if (cut != std::string::npos && cut > 0 && cut + 1 < path.size()) {
    std::string_view above = std::string_view(path).substr(0, cut);
    if (above.size() == 2 && above[1] == ':') above = std::string_view(path).substr(0, cut + 1);
    parent = node_at(above);
  }
  if (parent == none || node_at(path) != none) {
    opener_.close(folder);
    return;
  }
  remember(path, add_node(parent, path.substr(cut + 1), folder, identity));
  close_unused_beyond_bound();
}

HeldFolders::Place HeldFolders::place_of(std::string_view path) {
  Place place;
  std::size_t cut = path.find_last_of(separators_);
  if (cut == std::string_view::npos || cut + 1 == path.size()) return place;
  place.name = path.substr(cut + 1);
  std::string_view above = path.substr(0, cut);
  if (above.empty() || (above.size() == 2 && above[1] == ':')) above = path.substr(0, cut + 1);
  Lock lock(mutex_);
  std::uint32_t node = node_at(above);
  if (node == none) return place;
  place.error = open_node(node);
  if (!place.error.ok()) return place;
  place.folder.owner_ = this;
  place.folder.node_ = node;
  place.folder.handle_ = nodes_[node].handle;
  return place;
}

// Without recursion: a held tree may be thousands of folders deep.
void HeldFolders::drop(std::uint32_t node) {
  if (nodes_[node].parent != none) nodes_[nodes_[node].parent].children.erase(nodes_[node].name);
  std::vector<std::uint32_t> dropping{node};
  while (!dropping.empty()) {
    const std::uint32_t at = dropping.back();
    dropping.pop_back();
    for (const auto& [name, child] : nodes_[at].children) dropping.push_back(child);
    close_node(at);
    Node& n = nodes_[at];
    std::erase(roots_, at);
    std::erase_if(recent_, [&](const auto& entry) { return entry.second == at; });
    n.alive = false;
    n.children.clear();
    n.name.clear();
    free_.push_back(at);
  }
}

// The folder above an open one, opened from it when the system can and it is still the folder
// held there; otherwise it is left to be reached from above.
void HeldFolders::open_from_below(std::uint32_t node, std::uint32_t child) {
  Handle handle = 0;
  Identity identity;
  if (!opener_.open_parent(nodes_[child].handle, handle, identity)) return;
  if (!(identity == nodes_[node].identity)) {
    opener_.close(handle);
    return;
  }
  Node& n = nodes_[node];
  n.handle = handle;
  n.open = true;
  ++open_;
  list_in(unused_, node);
}

void HeldFolders::forget(std::string_view path) {
  Lock lock(mutex_);
  std::uint32_t node = node_at(path);
  if (node == none) return;
  const std::uint32_t parent = nodes_[node].parent;
  if (parent != none && !nodes_[parent].open && nodes_[node].open) open_from_below(parent, node);
  drop(node);
  close_unused_beyond_bound();
  // The folder is removed next by its name in the one above, and that one after it (folders are
  // removed from the deepest up): found again at once, not walked to from the top.
  std::size_t cut = path.find_last_of(separators_);
  if (parent == none || cut == std::string_view::npos || cut == 0) return;
  std::string_view above = path.substr(0, cut);
  if (!(above.size() == 2 && above[1] == ':')) remember(above, parent);
}

void HeldFolders::release() {
  Lock lock(mutex_);
  for (std::uint32_t node = 0; node < nodes_.size(); ++node) {
    if (nodes_[node].alive && nodes_[node].open) opener_.close(nodes_[node].handle);
  }
  nodes_.clear();
  free_.clear();
  roots_.clear();
  recent_.clear();
  unused_.clear();
  marks_.clear();
  open_ = 0;
}

std::size_t HeldFolders::open_count() {
  Lock lock(mutex_);
  return open_;
}

}  // namespace zeq::zip
