/*
 * Turns queued entries into a complete zip image in memory and gives the tests the file, folder
 * and byte helpers around it. The add calls only collect entries; build then writes everything in
 * two passes, local headers with their data first and the central directory second, and closes
 * with the end records. Numbers go out low byte first through the append helpers. The offsets
 * noted on the way go into the layout, which lets a test overwrite fields in the finished bytes
 * with the put helpers.
 */
#include "zip_builder.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>

namespace zeq::testing {

namespace {

// Only the low 16 bits are kept, so 0x12345 is appended as the bytes 45 23.
void append16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void append32(std::string& out, std::uint32_t v) {
  append16(out, v & 0xFFFF);
  append16(out, v >> 16);
}
void append64(std::string& out, std::uint64_t v) {
  append32(out, static_cast<std::uint32_t>(v));
  append32(out, static_cast<std::uint32_t>(v >> 32));
}

// In a 32-bit size or offset field this value sends the reader to the ZIP64 record for the real
// number.
constexpr std::uint32_t marker32 = 0xFFFFFFFF;

}  // namespace

// Overwrites in place and never grows the string: both at and at + 1 must already lie inside it.
void put16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  put16(bytes, at, static_cast<std::uint16_t>(value));
  put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}
void put64(std::string& bytes, std::size_t at, std::uint64_t value) {
  put32(bytes, at, static_cast<std::uint32_t>(value));
  put32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

std::string deflate_raw(std::string_view data) {
  z_stream z{};
  // Negative window bits give a bare deflate stream without the zlib header and checksum, which is
  // the form zip method 8 stores.
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // Sized from the worst case, so that a single deflate call with Z_FINISH can complete the
  // stream.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&z, Z_FINISH);
  // Ends the stream before the result is checked, so its memory is released even when the next
  // line throws. total_out stays readable in z.
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  return out;
}

std::uint32_t crc_of(std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

ZipBuilder& ZipBuilder::add(ZipEntry entry) {
  entries_.push_back(std::move(entry));
  return *this;
}

ZipBuilder& ZipBuilder::file(std::string name, std::string data, std::uint16_t method) {
  ZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = method;
  return add(std::move(e));
}

ZipBuilder& ZipBuilder::folder(std::string name) {
  ZipEntry e;
  e.name = std::move(name);
  // Stored, because deflating empty data would still produce two bytes. The name is kept as given,
  // so the caller supplies the trailing slash.
  e.method = 0;
  e.external_attributes = 0x10;
  return add(std::move(e));
}

ZipBuilder& ZipBuilder::comment(std::string text) {
  comment_ = std::move(text);
  return *this;
}

ZipBuilder& ZipBuilder::zip64_end(bool on) {
  zip64_end_ = on;
  return *this;
}

// The first pass fixes each entry's bytes and local offset, and the second repeats them in the
// central directory. Nothing queued is changed, so build can be called again.
std::string ZipBuilder::build(ZipLayout* layout) const {
  struct Prepared {
    std::string compressed;
    std::uint32_t crc;
    std::uint64_t size;
    std::uint16_t flags;
    std::size_t local_offset;
  };
  std::string out;
  ZipLayout where;
  std::vector<Prepared> prepared;
  for (const ZipEntry& e : entries_) {
    Prepared p;
    // Override bytes are taken whatever the method says. Otherwise only method 8 compresses, and
    // any other number stores the data as it is. CRC and size still come from data unless they are
    // overridden too.
    p.compressed = e.compressed ? *e.compressed : e.method == 8 ? deflate_raw(e.data) : e.data;
    p.crc = e.declared_crc ? *e.declared_crc : crc_of(e.data);
    p.size = e.declared_size ? *e.declared_size : e.data.size();
    // Putting bit 3 in extra_flags sets the flag alone; a descriptor is written only for
    // data_descriptor.
    p.flags = static_cast<std::uint16_t>(e.extra_flags | (e.utf8 ? 1 << 11 : 0) | (e.data_descriptor ? 1 << 3 : 0));
    p.local_offset = out.size();

    std::string extra;
    if (e.zip64) {
      append16(extra, 0x0001);
      // Two 8-byte sizes here; the central copy has 24 bytes because it also carries the local
      // offset.
      append16(extra, 16);
      // With a data descriptor the local header leaves the sizes to it.
      append64(extra, e.data_descriptor ? 0 : p.size);
      append64(extra, e.data_descriptor ? 0 : p.compressed.size());
    }
    if (e.unix_mtime) {
      append16(extra, 0x5455);
      // Five bytes follow: a flag byte saying that only the modification time is present, then the
      // 4-byte time.
      append16(extra, 5);
      extra.push_back(1);
      append32(extra, *e.unix_mtime);
    }
    extra += e.extra;
    // Used in the local header only. The central directory keeps name, so the two can be made to
    // disagree.
    const std::string& local_name = e.local_name ? *e.local_name : e.name;
    append32(out, 0x04034b50);
    append16(out, e.zip64 ? 45 : 20);
    append16(out, p.flags);
    append16(out, e.method);
    append16(out, e.dos_time);
    append16(out, e.dos_date);
    bool zero = e.data_descriptor;
    append32(out, zero ? 0 : p.crc);
    // The ZIP64 marker takes precedence over the zero that a data descriptor calls for.
    append32(out, e.zip64 ? marker32 : zero ? 0 : static_cast<std::uint32_t>(p.compressed.size()));
    append32(out, e.zip64 ? marker32 : zero ? 0 : static_cast<std::uint32_t>(p.size));
    append16(out, static_cast<std::uint32_t>(local_name.size()));
    append16(out, static_cast<std::uint32_t>(extra.size()));
    out += local_name;
    out += extra;
    ZipLayout::Item item;
    item.local_offset = p.local_offset;
    // Taken after name and extra fields. A first entry "a.txt" without extras has its data at 30 +
    // 5 = 35; with 5 stored bytes the next local header starts at 40.
    item.data_offset = out.size();
    item.compressed_size = p.compressed.size();
    out += p.compressed;
    if (e.data_descriptor) {
      if (e.descriptor_signature) append32(out, 0x08074b50);
      append32(out, p.crc);
      // ZIP64 widens both sizes to 8 bytes, making the descriptor 20 bytes instead of 12, plus 4
      // for the signature.
      if (e.zip64) {
        append64(out, p.compressed.size());
        append64(out, p.size);
      } else {
        append32(out, static_cast<std::uint32_t>(p.compressed.size()));
        append32(out, static_cast<std::uint32_t>(p.size));
      }
    }
    where.entries.push_back(item);
    prepared.push_back(std::move(p));
  }

  where.central_offset = out.size();
  // entries_, prepared and where.entries run in parallel, so index i must mean the same entry in
  // all three.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ZipEntry& e = entries_[i];
    const Prepared& p = prepared[i];
    where.entries[i].central_offset = out.size();
    std::string extra;
    if (e.zip64) {
      append16(extra, 0x0001);
      append16(extra, 24);
      append64(extra, p.size);
      append64(extra, p.compressed.size());
      append64(extra, p.local_offset);
    }
    if (e.unix_mtime) {
      append16(extra, 0x5455);
      append16(extra, 5);
      extra.push_back(1);
      append32(extra, *e.unix_mtime);
    }
    extra += e.extra;
    append32(out, 0x02014b50);
    append16(out, e.made_by);
    append16(out, e.zip64 ? 45 : 20);
    append16(out, p.flags);
    append16(out, e.method);
    append16(out, e.dos_time);
    append16(out, e.dos_date);
    // CRC and sizes are given here even when a descriptor left them zero in the local header.
    append32(out, p.crc);
    append32(out, e.zip64 ? marker32 : static_cast<std::uint32_t>(p.compressed.size()));
    append32(out, e.zip64 ? marker32 : static_cast<std::uint32_t>(p.size));
    append16(out, static_cast<std::uint32_t>(e.name.size()));
    append16(out, static_cast<std::uint32_t>(extra.size()));
    append16(out, 0);  // comment
    append16(out, 0);  // disk
    append16(out, 0);  // internal attributes
    append32(out, e.external_attributes);
    append32(out, e.zip64 ? marker32 : static_cast<std::uint32_t>(p.local_offset));
    out += e.name;
    out += extra;
  }
  where.central_size = out.size() - where.central_offset;

  if (zip64_end_) {
    where.zip64_end_offset = out.size();
    append32(out, 0x06064b50);
    // Counts the bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    append64(out, 44);
    append16(out, 45);
    append16(out, 45);
    append32(out, 0);
    append32(out, 0);
    append64(out, entries_.size());
    append64(out, entries_.size());
    append64(out, where.central_size);
    append64(out, where.central_offset);
    // The locator must directly precede the end record, where readers look for it; it leads them
    // back to the ZIP64 end record.
    append32(out, 0x07064b50);
    append32(out, 0);
    append64(out, where.zip64_end_offset);
    append32(out, 1);
  }
  where.end_offset = out.size();
  append32(out, 0x06054b50);
  append16(out, 0);
  append16(out, 0);
  append16(out, zip64_end_ ? 0xFFFF : static_cast<std::uint32_t>(entries_.size()));
  append16(out, zip64_end_ ? 0xFFFF : static_cast<std::uint32_t>(entries_.size()));
  append32(out, zip64_end_ ? marker32 : static_cast<std::uint32_t>(where.central_size));
  append32(out, zip64_end_ ? marker32 : static_cast<std::uint32_t>(where.central_offset));
  append16(out, static_cast<std::uint32_t>(comment_.size()));
  out += comment_;
  if (layout) *layout = where;
  return out;
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also ends up here, since the stream stays in its failed state.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened yields an empty string, just like an empty file.
std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TemporaryFolder::TemporaryFolder() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("zeq-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    // False means the name already exists, so another is tried; other failures throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // A test may have taken away the owner's rights on the folder, which would block the removal.
  // Errors are swallowed because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> tree_of(const std::filesystem::path& root) {
  std::vector<std::string> out;
  std::error_code error;
  if (!std::filesystem::exists(root, error)) return out;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it) {
    std::string relative = std::filesystem::relative(it->path(), root).generic_string();
    // Tested before is_directory, which follows links and would mark a link to a folder with "/".
    if (it->is_symlink()) relative += "@";
    else if (it->is_directory()) relative += "/";
    out.push_back(relative);
  }
  // Directory iteration has no fixed order, so sorting makes the lists comparable.
  std::sort(out.begin(), out.end());
  return out;
}

std::string incompressible(std::size_t size, unsigned seed) {
  // The standard fixes this generator's sequence, so a seed gives the same bytes on every
  // platform.
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

}  // namespace zeq::testing
