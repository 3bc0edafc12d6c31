#include "support/fake_disk.h"

#include <cctype>

#include "core/fixed_text.h"
#include "support/fakes.h"

namespace zeq::testing {

std::string FakeDisk::key(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  while (out.size() > 3 && out.back() == '\\') out.pop_back();
  return out;
}

bool FakeDisk::is_file(std::string_view name) const {
  auto found = entries.find(key(name));
  return found != entries.end() && !found->second.folder;
}

bool FakeDisk::is_folder(std::string_view name) const {
  auto found = entries.find(key(name));
  return found != entries.end() && found->second.folder;
}

const std::string* FakeDisk::contents(std::string_view name) const {
  auto found = entries.find(key(name));
  return found == entries.end() || found->second.folder ? nullptr : &found->second.contents;
}

void FakeDisk::put_file(std::string_view name, std::string_view contents) {
  if (recording) events.push_back({Event::Kind::write, key(name), std::string(contents)});
  entries[key(name)] = Entry{std::string(name), false, std::string(contents)};
}

void FakeDisk::put_folder(std::string_view name) {
  if (!exists(name)) entries[key(name)] = Entry{std::string(name), true, {}};
}

bool FakeDisk::holds_anything_below(std::string_view folder) const {
  const std::string prefix = key(folder) + "\\";
  auto next = entries.lower_bound(prefix);
  return next != entries.end() && next->first.compare(0, prefix.size(), prefix) == 0;
}

bool FakeDisk::change(std::string_view operation) {
  if (cut_is_due()) throw PowerCut{};
  ++changes_made;
  std::size_t nth = ++calls[std::string(operation)];
  return !(fail && fail->operation == operation && fail->nth == nth);
}

std::optional<FakeDisk::Sharing> FakeDisk::sharing_of(std::string_view name) const {
  auto found = open_elsewhere.find(key(name));
  if (found == open_elsewhere.end()) return std::nullopt;
  return found->second;
}

void FakeDisk::move_file(std::string_view from, std::string_view to) {
  std::string contents = *this->contents(from);
  erase(from);
  put_file(to, contents);
  if (auto sharing = open_elsewhere.extract(key(from))) {
    sharing.key() = key(to);
    open_elsewhere.insert(std::move(sharing));
  }
}

bool FakeDisk::reachable(std::string_view name) const {
  const std::string k = key(name);
  return !(k.size() >= 2 && k[1] == ':' && missing_drives.find(k[0]) != std::string::npos);
}

void FakeDisk::restart() {
  for (const std::string& name : removals_at_restart) erase(name);
  removals_at_restart.clear();
  open_elsewhere.clear();
}

std::string FakeDisk::torn_bytes(std::string_view bytes) const {
  switch (torn) {
    case TornWrite::half:
      return std::string(bytes.substr(0, bytes.size() / 2));
    case TornWrite::zeros:
      return std::string(bytes.size(), '\0');
    case TornWrite::stray:
      break;
  }
  std::string stray(bytes.size(), '\0');
  for (std::size_t i = 0; i < stray.size(); ++i) stray[i] = static_cast<char>((i * 167 + changes_made) % 256);
  return stray;
}

std::map<std::string, std::string> FakeDisk::state() const {
  std::map<std::string, std::string> out;
  for (const auto& [name, entry] : entries) out[name] = entry.folder ? "<folder>" : entry.contents;
  return out;
}

void FakeDisk::plant_link(std::string_view name, std::string_view target) {
  put_folder(name);
  links[key(name)] = std::string(target);
}

OwnerKind FakeDisk::owner_of(std::string_view name) const {
  auto found = owners.find(key(name));
  return found == owners.end() ? OwnerKind::administrators : found->second;
}

namespace {

class DiskRecordFile : public RecordFile {
 public:
  DiskRecordFile(FakeDisk& disk, std::string name, OpenMode mode) : disk_(disk), name_(std::move(name)), mode_(mode) {
    if (mode == OpenMode::extend) at_ = text().size();
  }

  FileStatus read(Record& record) override {
    if (mode_ != OpenMode::input && mode_ != OpenMode::input_output) return status_failure;
    const std::string& t = text();
    read_at_.reset();
    if (at_ + record.size() > t.size()) return status_end_of_file;
    std::copy_n(t.begin() + static_cast<std::ptrdiff_t>(at_), record.size(), record.begin());
    read_at_ = at_;
    at_ += record.size();
    return status_ok;
  }
  FileStatus rewrite(const Record& record) override {
    if (mode_ != OpenMode::input_output || !read_at_) return status_failure;
    if (!disk_.change("registry write")) return status_failure;
    std::string t = text();
    t.replace(*read_at_, record.size(), record.data(), record.size());
    disk_.put_file(name_, t);
    read_at_.reset();
    return status_ok;
  }
  FileStatus write(const Record& record) override {
    if (mode_ != OpenMode::output && mode_ != OpenMode::extend) return status_failure;
    if (!disk_.change("registry write")) return status_failure;
    std::string t = text();
    t.resize(append_offset(t.size()));
    t.append(record.data(), record.size());
    disk_.put_file(name_, t);
    return status_ok;
  }
  void close() override {}

 private:
  const std::string& text() const {
    static const std::string none;
    const std::string* t = disk_.contents(name_);
    return t ? *t : none;
  }
  FakeDisk& disk_;
  std::string name_;
  OpenMode mode_;
  std::size_t at_ = 0;
  std::optional<std::size_t> read_at_;
};

}  // namespace

std::unique_ptr<RecordFile> DiskRecordFiles::open(std::string_view name, OpenMode mode, FileStatus& status) {
  if (mode == OpenMode::output) {
    if (!disk_.change("registry write")) {
      status = status_failure;
      return nullptr;
    }
    disk_.put_file(name, "");
  } else if (!disk_.is_file(name)) {
    status = status_not_found;
    return nullptr;
  }
  status = status_ok;
  return std::make_unique<DiskRecordFile>(disk_, std::string(name), mode);
}

std::int32_t DiskUnzip::call(UnzipRequest& request) {
  const std::string archive(trim_blanks(request.archive_path()));
  std::string target(trim_blanks(request.target_folder()));
  const std::size_t line = journal_.size();
  journal_.push_back("unzip " + archive + " -> " + target);
  auto found = archives.find(FakeDisk::key(archive));
  bool damaged_archive = std::find(damaged.begin(), damaged.end(), FakeDisk::key(archive)) != damaged.end();
  if (!disk_.is_file(archive) || found == archives.end() || damaged_archive || !extract(found->second, target)) {
    request.set_action("ERR");
    reported_error = true;
    journal_[line] += " ERR";
  }
  return 3000;
}

std::vector<std::string> DiskUnzip::extractions() const { return extractions_in(journal_); }

bool DiskUnzip::extract(const std::vector<std::pair<std::string, std::string>>& files, const std::string& target) {
  const std::string root = target.empty() || target.back() == '\\' ? target : target + "\\";
  auto make_folder = [&](const std::string& folder) {
    if (disk_.exists(folder)) return true;
    if (!keeper->note_new_folder(folder) || !disk_.change("create folder")) return false;
    disk_.put_folder(folder);
    return true;
  };
  // The folders, then each file under a temporary name beside its real one.
  std::vector<std::pair<std::string, std::string>> temporaries;  // temporary, real name
  bool ok = root.size() <= 3 || make_folder(root.substr(0, root.size() - 1));
  for (const auto& [name, contents] : files) {
    if (!ok) break;
    for (std::size_t cut = name.find('\\'); ok && cut != std::string::npos; cut = name.find('\\', cut + 1)) {
      ok = make_folder(root + name.substr(0, cut));
    }
    const std::size_t slash = name.rfind('\\');
    const std::string temporary = root + (slash == std::string::npos ? "" : name.substr(0, slash + 1)) + "~zeq" +
                                  std::to_string(++temporary_counter_) + ".tmp";
    ok = ok && keeper->note_new_file(temporary, false) && disk_.change("write");
    if (ok) {
      disk_.put_file(temporary, contents);
      temporaries.emplace_back(temporary, root + name);
    }
  }
  // Every file complete: what each replaces or makes is noted for all of them at once and
  // flushed, then each replaces its real name, which is kept aside first.
  std::vector<std::optional<std::string>> asides;
  for (const auto& [temporary, real] : temporaries) {
    if (!ok) break;
    if (disk_.exists(real)) {
      asides.push_back(keeper->aside_name(real, false));
      ok = asides.back().has_value();
    } else {
      asides.emplace_back();
      ok = keeper->note_new_file(real, false);
    }
  }
  ok = ok && keeper->flush();
  for (std::size_t i = 0; ok && i < temporaries.size(); ++i) {
    const auto& [temporary, real] = temporaries[i];
    if (asides[i] && disk_.exists(real)) {
      // A library in use can be renamed aside; a file opened sharing nothing cannot.
      ok = disk_.sharing_of(real) != FakeDisk::Sharing::exclusive && disk_.change("rename");
      if (!ok) break;
      disk_.move_file(real, *asides[i]);
    }
    ok = disk_.change("rename");
    if (ok) {
      disk_.put_file(real, *disk_.contents(temporary));
      disk_.erase(temporary);
    }
  }
  if (!ok) {
    for (const auto& [temporary, real] : temporaries) {
      if (disk_.exists(temporary) && disk_.change("remove")) disk_.erase(temporary);
    }
  }
  return ok;
}

}  // namespace zeq::testing
