#include "platform/zip/extraction.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/little_endian.h"
#include "platform/zip/archive_index.h"
#include "platform/zip/archive_reader.h"
#include "platform/zip/entry_decoder.h"
#include "platform/zip/entry_names.h"

namespace zeq::zip {

namespace {

constexpr std::size_t output_buffer_size = 256 * 1024;
// File systems give whole clusters; counting each file so keeps the space check honest for
// archives of many small files.
constexpr std::uint64_t cluster_size = 4096;
constexpr int temporary_name_attempts = 10000;
constexpr std::uint16_t zip64_extra_id = 0x0001;

std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return le::load32(bytes.subspan(at, 4));
}
std::uint64_t u64(std::span<const std::uint8_t> bytes, std::size_t at) {
  return le::load64(bytes.subspan(at, 8));
}

Outcome failure(FailureKind kind, Reason reason, std::string entry, std::string detail = {}) {
  Outcome o;
  o.kind = kind;
  o.reason = reason;
  o.entry = std::move(entry);
  o.detail = std::move(detail);
  return o;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The folder above a path ("" when there is none): "C:\Zeq\x" gives "C:\Zeq", "C:\Zeq" gives
// "C:\", "/a" gives "/".
std::string parent_of(std::string_view path) {
  while (path.size() > 1 && is_separator(path.back())) path.remove_suffix(1);
  if (path.size() == 3 && path[1] == ':' && is_separator(path[2])) return {};  // a drive's root
  auto at = path.find_last_of("/\\");
  if (at == std::string_view::npos) return {};
  if (at == 0) return std::string(path.substr(0, 1));
  std::string parent(path.substr(0, at));
  if (parent.size() == 2 && parent[1] == ':') parent.push_back(path[at]);
  return parent;
}

// The target without trailing separators, except where they make the root ("/" or "C:\").
std::string clean_target(std::string_view target) {
  std::string out(target);
  while (out.size() > 1 && is_separator(out.back()) && !(out.size() == 3 && out[1] == ':')) out.pop_back();
  return out;
}

class Extraction {
 public:
  Extraction(std::string_view archive, std::string_view target, FileSystem& fs, ExtractionObserver& observer)
      : archive_(archive), target_(clean_target(target)), fs_(fs), observer_(observer) {}

  Outcome run() {
    std::unique_ptr<ReadableFile> file;
    FsResult opened = fs_.open_for_reading(archive_, file);
    if (!opened.ok()) {
      return failure(FailureKind::archive_missing,
                     opened.status == FsStatus::not_found ? Reason::not_found : Reason::cannot_open, {},
                     opened.detail);
    }
    ArchiveIndex index;
    if (Outcome o = read_index(*file, index); !o.ok()) return o;
    observer_.archive_started(archive_, index.total_bytes, index.entries.size());

    std::uint64_t needed = 0;
    for (const Entry& entry : index.entries) {
      if (!entry.folder) needed += (entry.uncompressed_size + cluster_size - 1) / cluster_size * cluster_size;
    }
    if (auto free = fs_.free_space(target_); free && *free < needed) {
      Outcome o = failure(FailureKind::disk_full, Reason::not_enough_space, {});
      o.needed_bytes = needed;
      o.free_bytes = *free;
      return o;
    }

    for (const Entry& entry : index.entries) taken_names_.insert(folded_name(entry.relative));
    Outcome o = extract_all(*file, index);
    if (o.ok()) o = put_in_place();
    if (!o.ok()) clean_up();
    return o;
  }

 private:
  struct Finished {
    std::string temporary;
    std::string path;
    std::string name;
  };

  std::string path_of(std::string_view relative) const {
    if (relative.empty()) return target_;
    std::string out = target_;
    if (!is_separator(out.back())) out.push_back('/');
    out.append(relative);
    return out;
  }

  // Creates the folder and those above it that are missing, remembering what it made.
  Outcome make_folders(const std::string& path, std::string_view name) {
    std::vector<std::string> missing;
    for (std::string at = path; !at.empty() && !known_folders_.count(at); at = parent_of(at)) {
      if (fs_.is_folder(at)) {
        known_folders_.insert(at);
        break;
      }
      missing.push_back(at);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      FsResult r = fs_.create_folder(*it);
      if (r.status == FsStatus::ok) {
        created_folders_.push_back(*it);
      } else if (r.status != FsStatus::exists) {
        return failure(r.status == FsStatus::disk_full ? FailureKind::disk_full : FailureKind::write_failed,
                       r.status == FsStatus::disk_full ? Reason::no_space_left : Reason::cannot_create_folder,
                       name.empty() ? *it : std::string(name), r.detail);
      }
      known_folders_.insert(*it);
    }
    return {};
  }

  Outcome extract_all(ReadableFile& file, const ArchiveIndex& index) {
    if (Outcome o = make_folders(target_, {}); !o.ok()) return o;
    data_end_ = index.data_end;
    ArchiveReader reader(file);
    EntryDecoder decoder;
    output_.reset(new std::uint8_t[output_buffer_size]);
    for (const Entry& entry : index.entries) {
      observer_.entry_started(entry.name);
      bool zip64_local = false;
      if (Outcome o = check_local_header(reader, entry, zip64_local); !o.ok()) return o;
      if (entry.folder) {
        if (Outcome o = make_folders(path_of(entry.relative), entry.name); !o.ok()) return o;
        continue;
      }
      if (Outcome o = extract_file(reader, decoder, entry, zip64_local); !o.ok()) return o;
    }
    return {};
  }

  // The local header must say what the index says; the index has already placed the entry.
  Outcome check_local_header(ArchiveReader& reader, const Entry& entry, bool& zip64_local) {
    auto damaged = [&](Reason reason) { return failure(FailureKind::archive_damaged, reason, entry.name); };
    std::array<std::uint8_t, local_header_size> header{};
    reader.seek(entry.local_offset);
    if (!reader.read(header)) {
      return failure(FailureKind::archive_damaged, Reason::read_failed, entry.name, reader.error().detail);
    }
    if (u32(header, 0) != local_header_signature) return damaged(Reason::bad_local_header);
    std::uint16_t flags = u16(header, 6), method = u16(header, 8);
    std::uint32_t crc = u32(header, 14);
    std::uint64_t compressed = u32(header, 18), uncompressed = u32(header, 22);
    std::size_t name_length = u16(header, 26), extra_length = u16(header, 28);
    local_.resize(name_length + extra_length);
    if (!reader.read(local_)) {
      return failure(FailureKind::archive_damaged, Reason::read_failed, entry.name, reader.error().detail);
    }
    std::span<const std::uint8_t> extra = std::span<const std::uint8_t>(local_).subspan(name_length);
    zip64_local = !find_extra_field(extra, zip64_extra_id).empty();
    if (!apply_zip64_extra(extra, uncompressed, compressed, nullptr, nullptr)) {
      return damaged(Reason::bad_local_header);
    }

    std::string_view local_name(reinterpret_cast<const char*>(local_.data()), name_length);
    bool descriptor = (entry.flags & flag_data_descriptor) != 0;
    if (local_name != entry.raw_name || method != entry.method ||
        (flags & (flag_encrypted | flag_data_descriptor)) != (entry.flags & (flag_encrypted | flag_data_descriptor))) {
      return damaged(Reason::local_header_mismatch);
    }
    // With a data descriptor the local header may leave the values at zero.
    auto agrees = [&](std::uint64_t local, std::uint64_t central) {
      return local == central || (descriptor && local == 0);
    };
    if (!agrees(crc, entry.crc) || !agrees(compressed, entry.compressed_size) ||
        !agrees(uncompressed, entry.uncompressed_size)) {
      return damaged(Reason::local_header_mismatch);
    }
    std::uint64_t data_start = reader.position();
    std::uint64_t after = descriptor ? 12 : 0;
    if (data_start > entry.data_limit || entry.data_limit - data_start < entry.compressed_size + after) {
      return damaged(entry.data_limit == data_end_ ? Reason::size_beyond_archive : Reason::overlapping_entries);
    }
    return {};
  }

  // A data descriptor follows the data: with or without its signature, with 32- or 64-bit
  // sizes. Whichever form matches the index is the one the writer used.
  bool data_descriptor_matches(ArchiveReader& reader, const Entry& entry, bool zip64_local) {
    std::array<std::uint8_t, 24> bytes{};
    std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(24, entry.data_limit - reader.position()));
    if (!reader.read(std::span<std::uint8_t>(bytes).first(available))) return false;
    auto matches = [&](std::size_t at, bool wide) {
      std::size_t need = at + (wide ? 20 : 12);
      if (need > available) return false;
      std::uint64_t compressed = wide ? u64(bytes, at + 4) : u32(bytes, at + 4);
      std::uint64_t uncompressed = wide ? u64(bytes, at + 12) : u32(bytes, at + 8);
      return u32(bytes, at) == entry.crc && compressed == entry.compressed_size &&
             uncompressed == entry.uncompressed_size;
    };
    bool signed_form = u32(bytes, 0) == data_descriptor_signature;
    for (bool wide : {zip64_local, !zip64_local}) {
      if (signed_form && matches(4, wide)) return true;
      if (matches(0, wide)) return true;
    }
    return false;
  }

  Outcome create_temporary(const Entry& entry, std::string& temporary, std::unique_ptr<WritableFile>& file) {
    auto slash = entry.relative.rfind('/');
    std::string folder_relative = slash == std::string::npos ? std::string() : entry.relative.substr(0, slash);
    for (int attempt = 0; attempt < temporary_name_attempts; ++attempt) {
      std::string name = "~zeq" + std::to_string(temporary_counter_++) + ".tmp";
      std::string relative = folder_relative.empty() ? name : folder_relative + "/" + name;
      // Never a name the archive itself uses: its file would later replace our temporary.
      if (taken_names_.count(folded_name(relative))) continue;
      std::string path = path_of(relative);
      FsResult r = fs_.create_new_file(path, file);
      if (r.ok()) {
        temporary = path;
        return {};
      }
      if (r.status == FsStatus::exists) continue;
      return write_failure(r, entry.name);
    }
    return failure(FailureKind::write_failed, Reason::cannot_write, entry.name, "no free temporary name");
  }

  static Outcome write_failure(const FsResult& r, const std::string& name) {
    if (r.status == FsStatus::disk_full) return failure(FailureKind::disk_full, Reason::no_space_left, name, r.detail);
    return failure(FailureKind::write_failed, Reason::cannot_write, name, r.detail);
  }

  // The reader stands at the entry's data, just after its local header.
  Outcome extract_file(ArchiveReader& reader, EntryDecoder& decoder, const Entry& entry, bool zip64_local) {
    std::string path = path_of(entry.relative);
    if (Outcome o = make_folders(parent_of(path), entry.name); !o.ok()) return o;
    std::unique_ptr<WritableFile> file;
    if (Outcome o = create_temporary(entry, open_temporary_, file); !o.ok()) return o;

    decoder.start(entry);
    std::span<std::uint8_t> output(output_.get(), output_buffer_size);
    while (!decoder.finished()) {
      std::span<const std::uint8_t> input;
      if (decoder.input_left() > 0) {
        input = reader.peek(static_cast<std::size_t>(std::min<std::uint64_t>(decoder.input_left(), output_buffer_size)));
        if (input.empty()) {
          return failure(FailureKind::archive_damaged, Reason::read_failed, entry.name, reader.error().detail);
        }
      }
      EntryDecoder::Step step = decoder.decode(input, output);
      reader.advance(step.consumed);
      if (decoder.error() != Reason::none) {
        return failure(FailureKind::archive_damaged, decoder.error(), entry.name);
      }
      if (step.produced > 0) {
        FsResult w = file->write(output.first(step.produced));
        if (!w.ok()) return write_failure(w, entry.name);
        bytes_done_ += step.produced;
        observer_.bytes_done(bytes_done_);
      }
    }
    if ((entry.flags & flag_data_descriptor) && !data_descriptor_matches(reader, entry, zip64_local)) {
      return failure(FailureKind::archive_damaged, Reason::bad_data_descriptor, entry.name);
    }
    // A time that cannot be set leaves the time of extraction; not worth failing for.
    if (entry.time) file->set_time(*entry.time);
    FsResult closed = file->close();
    if (!closed.ok()) return write_failure(closed, entry.name);
    finished_.push_back({std::move(open_temporary_), std::move(path), entry.name});
    open_temporary_.clear();
    return {};
  }

  // Every file is complete and checked: each replaces its real name now.
  Outcome put_in_place() {
    for (; placed_ < finished_.size(); ++placed_) {
      const Finished& f = finished_[placed_];
      while (true) {
        FsResult r = fs_.rename_over(f.temporary, f.path);
        if (r.ok()) break;
        if (r.status == FsStatus::in_use) {
          if (observer_.retry_when_in_use(f.path)) continue;
          return failure(FailureKind::file_in_use, Reason::in_use, f.name, r.detail);
        }
        if (r.status == FsStatus::disk_full) return failure(FailureKind::disk_full, Reason::no_space_left, f.name, r.detail);
        return failure(FailureKind::write_failed, Reason::cannot_replace, f.name, r.detail);
      }
    }
    return {};
  }

  void clean_up() {
    if (!open_temporary_.empty()) fs_.remove_file(open_temporary_);
    for (std::size_t i = placed_; i < finished_.size(); ++i) fs_.remove_file(finished_[i].temporary);
    // Folders that hold files put in place before the failure are not empty and stay.
    for (auto it = created_folders_.rbegin(); it != created_folders_.rend(); ++it) fs_.remove_empty_folder(*it);
  }

  std::string archive_;
  std::string target_;
  FileSystem& fs_;
  ExtractionObserver& observer_;
  std::unique_ptr<std::uint8_t[]> output_;
  std::vector<std::uint8_t> local_;  // name and extra field of the local header in hand
  std::unordered_set<std::string> taken_names_;
  std::unordered_set<std::string> known_folders_;
  std::vector<std::string> created_folders_;
  std::vector<Finished> finished_;
  std::size_t placed_ = 0;
  std::string open_temporary_;
  std::uint64_t temporary_counter_ = 0;
  std::uint64_t bytes_done_ = 0;
  std::uint64_t data_end_ = 0;
};

}  // namespace

Outcome extract_archive(std::string_view archive_path, std::string_view target_folder, FileSystem& fs,
                        ExtractionObserver& observer) {
  if (target_folder.empty()) {
    return failure(FailureKind::write_failed, Reason::cannot_create_folder, {}, "no target folder");
  }
  Extraction extraction(archive_path, target_folder, fs, observer);
  return extraction.run();
}

}  // namespace zeq::zip
