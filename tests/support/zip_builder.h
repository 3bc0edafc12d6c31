// A small zip writer for the tests: builds well-formed archives (stored, deflate, data
// descriptors, ZIP64 records on small entries, comments) and, through its overrides and the
// layout it reports, the damaged and hostile ones the extractor must refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeq::testing {

struct ZipEntry {
  std::string name;  // the bytes stored as the name
  std::string data;  // uncompressed content
  std::uint16_t method = 8;
  bool utf8 = false;  // sets flag bit 11
  std::uint16_t extra_flags = 0;  // other general-purpose flags, e.g. bit 0 (encrypted)
  bool data_descriptor = false;
  bool descriptor_signature = true;
  bool zip64 = false;  // ZIP64 extra fields in both headers, 32-bit fields at their markers
  std::uint16_t made_by = 20;  // host in the high byte (3: Unix)
  std::uint32_t external_attributes = 0;
  std::uint16_t dos_date = 0x21;  // 1980-01-01
  std::uint16_t dos_time = 0;
  std::optional<std::uint32_t> unix_mtime;  // extended timestamp field
  std::string extra;  // further extra fields, in both headers
  // Overrides for hostile archives: the compressed bytes, the CRC and the uncompressed size as
  // declared in both headers, and the local header's name.
  std::optional<std::string> compressed;
  std::optional<std::uint32_t> declared_crc;
  std::optional<std::uint64_t> declared_size;
  std::optional<std::string> local_name;
};

// Where the records landed, for tests that patch the bytes afterwards.
struct ZipLayout {
  struct Item {
    std::size_t local_offset = 0;
    std::size_t data_offset = 0;
    std::size_t central_offset = 0;
    std::size_t compressed_size = 0;
  };
  std::vector<Item> entries;
  std::size_t central_offset = 0;
  std::size_t central_size = 0;
  std::size_t zip64_end_offset = 0;  // 0 without ZIP64 end records
  std::size_t end_offset = 0;
};

class ZipBuilder {
 public:
  ZipBuilder& add(ZipEntry entry);
  ZipBuilder& file(std::string name, std::string data, std::uint16_t method = 8);
  ZipBuilder& folder(std::string name);
  ZipBuilder& comment(std::string text);
  // ZIP64 end record and locator, with the end record's fields at their markers.
  ZipBuilder& zip64_end(bool on = true);
  std::string build(ZipLayout* layout = nullptr) const;

 private:
  std::vector<ZipEntry> entries_;
  std::string comment_;
  bool zip64_end_ = false;
};

std::string deflate_raw(std::string_view data);
std::uint32_t crc_of(std::string_view data);

void put16(std::string& bytes, std::size_t at, std::uint16_t value);
void put32(std::string& bytes, std::size_t at, std::uint32_t value);
void put64(std::string& bytes, std::size_t at, std::uint64_t value);

// Offsets of the central header fields, for patching.
inline constexpr std::size_t central_crc = 16;
inline constexpr std::size_t central_compressed_size = 20;
inline constexpr std::size_t central_uncompressed_size = 24;
inline constexpr std::size_t central_local_offset = 42;

void write_bytes(const std::filesystem::path& path, std::string_view bytes);
std::string read_bytes(const std::filesystem::path& path);

// A fresh, empty folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Every regular file and folder below `root`, as sorted relative paths ("a/", "a/b.txt").
std::vector<std::string> tree_of(const std::filesystem::path& root);

// Bytes that do not compress, the same for the same seed.
std::string incompressible(std::size_t size, unsigned seed);

}  // namespace zeq::testing
