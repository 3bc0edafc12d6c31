#include "platform/zip/archive_index.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "core/little_endian.h"
#include "platform/zip/archive_reader.h"
#include "platform/zip/entry_names.h"

namespace zeq::zip {

namespace {

constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint16_t extended_timestamp_id = 0x5455;
constexpr std::uint16_t unicode_path_id = 0x7075;
constexpr std::uint32_t marker32 = 0xFFFFFFFF;
constexpr std::uint16_t marker16 = 0xFFFF;
constexpr std::uint16_t host_unix = 3;
constexpr std::uint16_t host_darwin = 19;
constexpr std::uint32_t unix_type_mask = 0170000;
constexpr std::uint32_t unix_link = 0120000;
constexpr std::uint32_t unix_folder = 0040000;
constexpr std::uint32_t dos_folder_attribute = 0x10;

Outcome damaged(Reason reason, std::string entry = {}, std::string detail = {}) {
  return failed(FailureKind::archive_damaged, reason, std::move(entry), std::move(detail));
}

Outcome refused(Reason reason, std::string entry) {
  return failed(FailureKind::entry_refused, reason, std::move(entry));
}

bool read_exact_at(ReadableFile& file, std::uint64_t offset, std::span<std::uint8_t> out, FsResult& error) {
  error = {};
  return read_up_to(file, offset, out, error) == out.size();
}

struct EndRecords {
  std::uint64_t entry_count = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
  std::uint64_t directory_limit = 0;  // where the end records start
  // The ZIP64 end record was found just before its locator, this far beyond where the locator
  // puts it: data before the archive whose offsets were not adjusted.
  std::optional<std::uint64_t> zip64_shift;
};

// Finds the end record by scanning back over the archive comment, and the ZIP64 records when a
// locator precedes it.
Outcome read_end_records(ReadableFile& file, EndRecords& end) {
  std::uint64_t size = file.size();
  if (size < end_record_size) return damaged(Reason::no_end_record);
  std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(size, end_record_size + 0xFFFF));
  std::vector<std::uint8_t> bytes(tail);
  FsResult error;
  if (!read_exact_at(file, size - tail, bytes, error)) return damaged(Reason::read_failed, {}, error.detail);

  // The last end record whose comment fits in the file: bytes after the comment (an archive
  // copied with padding, or a comment length one short) are left alone, as every other reader
  // does; a comment reaching beyond the end is damage.
  std::optional<std::size_t> found;
  for (std::size_t i = tail - end_record_size + 1; i-- > 0;) {
    if (le::u32_at(bytes, i) == end_record_signature && le::u16_at(bytes, i + 20) <= tail - i - end_record_size) {
      found = i;
      break;
    }
  }
  if (!found) return damaged(Reason::no_end_record);
  std::span<const std::uint8_t> record = std::span<const std::uint8_t>(bytes).subspan(*found, end_record_size);
  std::uint64_t record_offset = size - tail + *found;

  std::uint16_t disk = le::u16_at(record, 4), directory_disk = le::u16_at(record, 6);
  std::uint16_t entries_here = le::u16_at(record, 8), entries_total = le::u16_at(record, 10);
  std::uint32_t directory_size = le::u32_at(record, 12), directory_offset = le::u32_at(record, 16);
  end.entry_count = entries_total;
  end.directory_size = directory_size;
  end.directory_offset = directory_offset;
  end.directory_limit = record_offset;

  // The ZIP64 records count only where the 32-bit record says so by its markers; a ZIP64 record
  // that disagrees with a real value there would make other readers see another archive.
  bool markers = disk == marker16 || directory_disk == marker16 || entries_here == marker16 ||
                 entries_total == marker16 || directory_size == marker32 || directory_offset == marker32;
  std::array<std::uint8_t, zip64_locator_size> locator{};
  bool zip64 = record_offset >= zip64_locator_size &&
               read_exact_at(file, record_offset - zip64_locator_size, locator, error) &&
               le::u32_at(locator, 0) == zip64_locator_signature;
  if (!zip64 && !error.ok()) return damaged(Reason::read_failed, {}, error.detail);
  if (!zip64) {
    if (disk != 0 || directory_disk != 0 || entries_here != entries_total) {
      return damaged(Reason::multiple_volumes);
    }
    return {};
  }

  std::uint64_t locator_offset = record_offset - zip64_locator_size;
  std::uint64_t zip64_offset = le::u64_at(locator, 8);
  if (le::u32_at(locator, 4) != 0 || le::u32_at(locator, 16) > 1) return damaged(Reason::multiple_volumes);
  if (zip64_offset > locator_offset || locator_offset - zip64_offset < zip64_end_record_size) {
    return damaged(Reason::bad_zip64_record);
  }
  std::array<std::uint8_t, zip64_end_record_size> zip64_record{};
  if (!read_exact_at(file, zip64_offset, zip64_record, error)) {
    return damaged(Reason::read_failed, {}, error.detail);
  }
  if (le::u32_at(zip64_record, 0) != zip64_end_record_signature) {
    std::uint64_t before_locator = locator_offset - zip64_end_record_size;
    if (!read_exact_at(file, before_locator, zip64_record, error)) return damaged(Reason::read_failed, {}, error.detail);
    if (le::u32_at(zip64_record, 0) != zip64_end_record_signature ||
        le::u64_at(zip64_record, 4) != zip64_end_record_size - 12) {
      return damaged(Reason::bad_zip64_record);
    }
    end.zip64_shift = before_locator - zip64_offset;
    zip64_offset = before_locator;
  }
  std::uint64_t record_size = le::u64_at(zip64_record, 4);
  if (le::u32_at(zip64_record, 0) != zip64_end_record_signature || record_size < zip64_end_record_size - 12 ||
      record_size > locator_offset - zip64_offset - 12) {
    return damaged(Reason::bad_zip64_record);
  }
  if (le::u32_at(zip64_record, 16) != 0 || le::u32_at(zip64_record, 20) != 0 ||
      le::u64_at(zip64_record, 24) != le::u64_at(zip64_record, 32)) {
    return damaged(Reason::multiple_volumes);
  }
  std::uint64_t count64 = le::u64_at(zip64_record, 32), size64 = le::u64_at(zip64_record, 40),
                offset64 = le::u64_at(zip64_record, 48);
  if (!markers) {
    // Not needed: the 32-bit record stands, and the ZIP64 one must say the same.
    if (count64 != entries_total || size64 != directory_size || offset64 != directory_offset) {
      return damaged(Reason::bad_zip64_record);
    }
    if (disk != 0 || directory_disk != 0 || entries_here != entries_total) return damaged(Reason::multiple_volumes);
    end.directory_limit = zip64_offset;
    return {};
  }
  auto agrees = [](std::uint64_t value32, std::uint64_t marker, std::uint64_t value64) {
    return value32 == marker || value32 == value64;
  };
  if (!agrees(entries_total, marker16, count64) || !agrees(entries_here, marker16, count64) ||
      !agrees(directory_size, marker32, size64) || !agrees(directory_offset, marker32, offset64)) {
    return damaged(Reason::bad_zip64_record);
  }
  end.entry_count = count64;
  end.directory_size = size64;
  end.directory_offset = offset64;
  end.directory_limit = zip64_offset;
  return {};
}

Outcome too_large() { return failed(FailureKind::archive_too_large, Reason::index_too_large); }

// In the order of their data, the directory's order among equals. Writers put the directory in
// that order already; any other is sorted through a list of positions, so that the entries are
// never held twice.
void sort_by_offset(std::vector<Entry>& entries) {
  auto by_offset = [](const Entry& a, const Entry& b) { return a.local_offset < b.local_offset; };
  if (std::is_sorted(entries.begin(), entries.end(), by_offset)) return;
  std::vector<std::uint32_t> order(entries.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return entries[a].local_offset < entries[b].local_offset;
  });
  // Position i takes the entry at order[i], one cycle of the permutation at a time.
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    Entry held = std::move(entries[i]);
    std::uint32_t j = i;
    while (order[j] != i) {
      std::uint32_t k = order[j];
      entries[j] = std::move(entries[k]);
      order[j] = j;
      j = k;
    }
    entries[j] = std::move(held);
    order[j] = j;
  }
}

bool is_unix_host(std::uint16_t made_by) {
  std::uint16_t host = made_by >> 8;
  return host == host_unix || host == host_darwin;
}

// The checks of one central directory entry that need no other entry.
Outcome check_entry(const Entry& entry, std::uint16_t made_by, std::uint32_t external, Reason name_refusal) {
  if (entry.flags & (flag_encrypted | flag_strong_encryption | flag_masked_headers)) {
    return refused(Reason::encrypted, entry.name);
  }
  if (entry.method != method_stored && entry.method != method_deflate) {
    return refused(Reason::unknown_method, entry.name);
  }
  // Patched data is a difference against a file the archive does not hold.
  if (entry.flags & flag_patched_data) return refused(Reason::patched_data, entry.name);
  if (name_refusal != Reason::none) return refused(name_refusal, entry.name);
  if (is_unix_host(made_by) && ((external >> 16) & unix_type_mask) == unix_link) {
    return refused(Reason::symbolic_link, entry.name);
  }
  if (entry.folder) {
    if (entry.uncompressed_size != 0) return damaged(Reason::folder_with_data, entry.name);
    return {};
  }
  if (entry.method == method_stored && entry.compressed_size != entry.uncompressed_size) {
    return damaged(Reason::impossible_size, entry.name);
  }
  if (entry.method == method_deflate &&
      entry.uncompressed_size / deflate_max_ratio > entry.compressed_size) {
    return damaged(Reason::impossible_size, entry.name);
  }
  return {};
}

// Writers that keep the name's bytes in the local code page add the UTF-8 name in a field of its
// own, valid while its CRC matches the bytes of the name it stands for.
std::optional<std::string> unicode_path(std::span<const std::uint8_t> extra, std::string_view raw_name) {
  auto field = find_extra_field(extra, unicode_path_id);
  if (field.size() < 5 || field[0] != 1) return std::nullopt;
  auto name_crc = crc32(0, reinterpret_cast<const Bytef*>(raw_name.data()), static_cast<uInt>(raw_name.size()));
  if (le::u32_at(field, 1) != static_cast<std::uint32_t>(name_crc)) return std::nullopt;
  std::string name(reinterpret_cast<const char*>(field.data()) + 5, field.size() - 5);
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

// Reads one central directory entry at the reader's position.
Outcome read_central_entry(ArchiveReader& reader, std::uint64_t directory_end, std::vector<std::uint8_t>& scratch,
                           Entry& entry) {
  std::array<std::uint8_t, central_header_size> header{};
  if (directory_end - reader.position() < central_header_size) return damaged(Reason::bad_central_directory);
  if (!reader.read(header)) return damaged(Reason::read_failed, {}, reader.error().detail);
  if (le::u32_at(header, 0) != central_header_signature) return damaged(Reason::bad_central_directory);
  std::uint16_t made_by = le::u16_at(header, 4);
  entry.flags = le::u16_at(header, 8);
  entry.method = le::u16_at(header, 10);
  std::uint16_t dos_time = le::u16_at(header, 12), dos_date = le::u16_at(header, 14);
  entry.crc = le::u32_at(header, 16);
  entry.compressed_size = le::u32_at(header, 20);
  entry.uncompressed_size = le::u32_at(header, 24);
  std::size_t name_length = le::u16_at(header, 28), extra_length = le::u16_at(header, 30),
              comment_length = le::u16_at(header, 32);
  std::uint32_t disk = le::u16_at(header, 34);
  std::uint32_t external = le::u32_at(header, 38);
  entry.local_offset = le::u32_at(header, 42);

  if (directory_end - reader.position() < name_length + extra_length + comment_length) {
    return damaged(Reason::bad_central_directory);
  }
  scratch.resize(name_length + extra_length);
  if (!reader.read(scratch)) return damaged(Reason::read_failed, {}, reader.error().detail);
  reader.seek(reader.position() + comment_length);
  std::string_view raw_name(reinterpret_cast<const char*>(scratch.data()), name_length);
  entry.raw_length = static_cast<std::uint16_t>(name_length);
  std::span<const std::uint8_t> extra = std::span<const std::uint8_t>(scratch).subspan(name_length);

  // The name's bytes are kept apart only where the name cannot tell them.
  Reason name_refusal = Reason::none;
  if (entry.flags & flag_utf8_name) {
    if (is_valid_utf8(raw_name)) {
      entry.name.assign(raw_name);
    } else {
      entry.name = cp437_to_utf8(raw_name);  // only to show it
      entry.raw_form = RawName::cp437;
      name_refusal = Reason::bad_name_encoding;
    }
  } else if (auto unicode = unicode_path(extra, raw_name)) {
    entry.name = std::move(*unicode);
    entry.own_raw_name.assign(raw_name);
    entry.raw_form = RawName::own;
  } else {
    entry.name = cp437_to_utf8(raw_name);
    // Only bytes above 0x7F read as more than one byte.
    if (entry.name.size() != raw_name.size()) entry.raw_form = RawName::cp437;
  }
  if (name_refusal == Reason::none) {
    EntryPath path = check_entry_name(entry.name);
    name_refusal = path.refusal;
    entry.relative = std::move(path.relative);
    entry.folder = path.folder;
  }

  if (!apply_zip64_extra(extra, entry.uncompressed_size, entry.compressed_size, &entry.local_offset, &disk)) {
    return damaged(Reason::bad_central_directory, entry.name);
  }
  if (disk != 0) return damaged(Reason::multiple_volumes, entry.name);

  // Some writers mark folders only by their attributes.
  if (!entry.folder && entry.uncompressed_size == 0 && name_refusal == Reason::none) {
    bool unix_folder_mode = is_unix_host(made_by) && ((external >> 16) & unix_type_mask) == unix_folder;
    entry.folder = unix_folder_mode || (external & dos_folder_attribute) != 0;
  }

  entry.dos_stamp = (std::uint32_t(dos_date) << 16) | dos_time;
  auto stamp = find_extra_field(extra, extended_timestamp_id);
  if (stamp.size() >= 5 && (stamp[0] & 1)) entry.utc_seconds = static_cast<std::int32_t>(le::u32_at(stamp, 1));
  return check_entry(entry, made_by, external, name_refusal);
}

// The names of the archive as a tree of folded components, each component keyed once by the
// folder it is in: every folder a name passes through is found in time and memory linear in the
// name's length, however deep it is and however many names share its beginning. Each component
// is kept once, folded, in pages of text; a table of node numbers finds it again.
class NameTree {
 public:
  struct Node {
    std::uint32_t parent = 0;
    std::uint32_t text = 0;  // page and place in it
    std::uint16_t length = 0;
    bool named = false;       // an entry has this name
    bool has_inside = false;  // another entry's name passes through it
  };

  // The node of a path below the target ("" is the target itself), marking those on the way as
  // holding something.
  std::uint32_t add(std::string_view relative) {
    std::uint32_t node = 0;
    if (relative.empty()) return node;
    std::size_t start = 0;
    while (true) {
      std::size_t slash = relative.find('/', start);
      folded_.clear();
      append_folded_name(folded_, relative.substr(start, slash == std::string_view::npos ? slash : slash - start));
      node = child(node, folded_);
      if (slash == std::string_view::npos) return node;
      nodes_[node].has_inside = true;
      start = slash + 1;
    }
  }
  Node& operator[](std::uint32_t node) { return nodes_[node]; }

 private:
  static constexpr unsigned page_bits = 16;
  static constexpr std::size_t page_size = std::size_t(1) << page_bits;

  static std::size_t hash(std::uint32_t parent, std::string_view text) {
    return std::hash<std::string_view>{}(text) ^ (static_cast<std::size_t>(parent) * 0x9E3779B1u);
  }
  std::string_view text_of(const Node& node) const {
    return {pages_[node.text >> page_bits].get() + (node.text & (page_size - 1)), node.length};
  }

  std::uint32_t child(std::uint32_t parent, std::string_view text) {
    if ((nodes_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(parent, text) & mask;; i = (i + 1) & mask) {
      std::uint32_t found = slots_[i];
      if (found == 0) return slots_[i] = add_node(parent, text);
      if (nodes_[found].parent == parent && text_of(nodes_[found]) == text) return found;
    }
  }

  // A component is at most 255 units of three bytes: one always fits in a page.
  std::uint32_t add_node(std::uint32_t parent, std::string_view text) {
    if (pages_.empty() || page_size - used_ < text.size()) {
      pages_.push_back(std::make_unique<char[]>(page_size));
      used_ = 0;
    }
    std::copy(text.begin(), text.end(), pages_.back().get() + used_);
    Node& node = nodes_.emplace_back();
    node.parent = parent;
    node.text = static_cast<std::uint32_t>(((pages_.size() - 1) << page_bits) | used_);
    node.length = static_cast<std::uint16_t>(text.size());
    used_ += text.size();
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  void grow() {
    slots_.assign(std::max<std::size_t>(64, slots_.size() * 2), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t n = 1; n < nodes_.size(); ++n) {
      std::size_t i = hash(nodes_[n].parent, text_of(nodes_[n])) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = n;
    }
  }

  std::vector<Node> nodes_ = std::vector<Node>(1);  // the target first
  std::vector<std::uint32_t> slots_;                 // node numbers; 0 is a free slot
  std::vector<std::unique_ptr<char[]>> pages_;
  std::size_t used_ = 0;  // of the last page
  std::string folded_;
};

}  // namespace

std::optional<FileTime> Entry::time() const {
  if (utc_seconds) {
    FileTime t;
    t.utc_seconds = *utc_seconds;
    return t;
  }
  return dos_file_time(static_cast<std::uint16_t>(dos_stamp >> 16), static_cast<std::uint16_t>(dos_stamp));
}

bool Entry::raw_name_is(std::string_view bytes) const {
  if (bytes.size() != raw_length) return false;
  switch (raw_form) {
    case RawName::same_as_name: return bytes == name;
    case RawName::cp437: return cp437_to_utf8(bytes) == name;  // one character for each byte, never the same
    case RawName::own: return bytes == own_raw_name;
  }
  return false;
}

std::optional<FileTime> dos_file_time(std::uint16_t date, std::uint16_t time) {
  FileTime t;
  t.year = 1980 + (date >> 9);
  t.month = (date >> 5) & 0x0F;
  t.day = date & 0x1F;
  t.hour = time >> 11;
  t.minute = (time >> 5) & 0x3F;
  t.second = (time & 0x1F) * 2;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  return t;
}

std::span<const std::uint8_t> find_extra_field(std::span<const std::uint8_t> extra, std::uint16_t id) {
  std::size_t at = 0;
  while (extra.size() - at >= 4) {
    std::uint16_t field_id = le::u16_at(extra, at);
    std::size_t field_size = le::u16_at(extra, at + 2);
    if (extra.size() - at - 4 < field_size) break;  // padding or a cut field: nothing more to find
    if (field_id == id) return extra.subspan(at + 4, field_size);
    at += 4 + field_size;
  }
  return {};
}

bool apply_zip64_extra(std::span<const std::uint8_t> extra, std::uint64_t& uncompressed,
                       std::uint64_t& compressed, std::uint64_t* local_offset, std::uint32_t* disk) {
  bool need = uncompressed == marker32 || compressed == marker32 ||
              (local_offset && *local_offset == marker32) || (disk && *disk == marker16);
  if (!need) return true;
  auto field = find_extra_field(extra, zip64_extra_id);
  std::size_t at = 0;
  auto take = [&](std::uint64_t& value) {
    if (field.size() - at < 8) return false;
    value = le::u64_at(field, at);
    at += 8;
    return true;
  };
  if (uncompressed == marker32 && !take(uncompressed)) return false;
  if (compressed == marker32 && !take(compressed)) return false;
  if (local_offset && *local_offset == marker32 && !take(*local_offset)) return false;
  if (disk && *disk == marker16) {
    if (field.size() - at < 4) return false;
    *disk = le::u32_at(field, at);
  }
  return true;
}

Outcome read_index(ReadableFile& file, ArchiveIndex& index) {
  index = {};
  EndRecords end;
  if (Outcome o = read_end_records(file, end); !o.ok()) return o;
  if (end.directory_size > end.directory_limit || end.entry_count > end.directory_size / central_header_size) {
    return damaged(Reason::bad_central_directory);
  }
  // The directory ends where the end records start. Where it really starts beyond the offset it
  // declares, data came before the archive (a self-extracting stub) without its offsets being
  // adjusted: every offset is then taken that much further on, as long as a directory entry is
  // really there.
  std::uint64_t directory_start = end.directory_limit - end.directory_size;
  if (end.directory_offset > directory_start) return damaged(Reason::bad_central_directory);
  std::uint64_t shift = directory_start - end.directory_offset;
  if (end.zip64_shift && *end.zip64_shift != shift) return damaged(Reason::bad_zip64_record);
  ArchiveReader reader(file, 64 * 1024);
  if (shift != 0 && end.entry_count != 0) {
    std::array<std::uint8_t, 4> signature{};
    reader.seek(directory_start);
    if (!reader.read(signature)) return damaged(Reason::read_failed, {}, reader.error().detail);
    if (le::u32_at(signature, 0) != central_header_signature) return damaged(Reason::bad_central_directory);
  }
  index.data_end = directory_start;
  std::uint64_t directory_end = end.directory_limit;

  // More entries or names than the index takes are refused before they are kept. The count
  // declared is at most what the directory's bytes can hold and within the limit; the room is
  // reserved once, so that the entries are never copied while they grow.
  if (end.entry_count > most_index_weight / entry_weight) return too_large();
  index.entries.reserve(static_cast<std::size_t>(end.entry_count));
  reader.seek(directory_start);
  std::vector<std::uint8_t> scratch;
  std::uint64_t weight = 0;
  for (std::uint64_t i = 0; i < end.entry_count; ++i) {
    Entry entry;
    if (Outcome o = read_central_entry(reader, directory_end, scratch, entry); !o.ok()) return o;
    if (entry.local_offset > UINT64_MAX - shift) return damaged(Reason::size_beyond_archive, entry.name);
    entry.local_offset += shift;
    weight += entry_weight + 3 * entry.name.size();
    if (weight > most_index_weight) return too_large();
    index.entries.push_back(std::move(entry));
  }

  // Each entry's local header, name and data must fit before the next entry: overlapping
  // entries (the zip bomb that reuses the same data many times) and sizes the archive cannot
  // hold are refused here.
  sort_by_offset(index.entries);
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    Entry& entry = index.entries[i];
    std::uint64_t limit = i + 1 < index.entries.size() ? index.entries[i + 1].local_offset : index.data_end;
    entry.data_limit = std::min(limit, index.data_end);
    std::uint64_t records = local_header_size + entry.raw_length +
                            ((entry.flags & flag_data_descriptor) ? 12 : 0);
    if (entry.local_offset > index.data_end || entry.compressed_size > index.data_end ||
        index.data_end - entry.local_offset < records + entry.compressed_size) {
      return damaged(Reason::size_beyond_archive, entry.name);
    }
    if (limit - entry.local_offset < records + entry.compressed_size) {
      return damaged(Reason::overlapping_entries, entry.name);
    }
  }

  // Windows sees names that differ only in case as one file; a file may not also be a folder.
  NameTree names;
  std::vector<std::uint32_t> nodes;
  nodes.reserve(index.entries.size());
  for (const Entry& entry : index.entries) {
    std::uint32_t node = names.add(entry.relative);
    if (names[node].named) return damaged(Reason::duplicate_name, entry.name);
    names[node].named = true;
    nodes.push_back(node);
  }
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    const Entry& entry = index.entries[i];
    if (entry.folder) continue;
    if (names[nodes[i]].has_inside) return damaged(Reason::duplicate_name, entry.name);
    index.total_bytes += entry.uncompressed_size;
  }
  return {};
}

}  // namespace zeq::zip
