// The archive's index, read from its central directory and checked whole before anything is
// written: a hostile or damaged archive is refused before its first byte reaches the disk.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip/file_system.h"
#include "platform/zip/outcome.h"

namespace zeq::zip {

// Record signatures and the flags and methods the extractor knows.
inline constexpr std::uint32_t local_header_signature = 0x04034b50;
inline constexpr std::uint32_t central_header_signature = 0x02014b50;
inline constexpr std::uint32_t end_record_signature = 0x06054b50;
inline constexpr std::uint32_t zip64_end_record_signature = 0x06064b50;
inline constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
inline constexpr std::uint32_t data_descriptor_signature = 0x08074b50;
inline constexpr std::uint16_t flag_encrypted = 1 << 0;
inline constexpr std::uint16_t flag_data_descriptor = 1 << 3;
inline constexpr std::uint16_t flag_patched_data = 1 << 5;
inline constexpr std::uint16_t flag_strong_encryption = 1 << 6;
inline constexpr std::uint16_t flag_utf8_name = 1 << 11;
inline constexpr std::uint16_t flag_masked_headers = 1 << 13;
inline constexpr std::uint16_t method_stored = 0;
inline constexpr std::uint16_t method_deflate = 8;
inline constexpr std::size_t local_header_size = 30;
inline constexpr std::size_t central_header_size = 46;
inline constexpr std::size_t end_record_size = 22;
inline constexpr std::size_t zip64_locator_size = 20;
inline constexpr std::size_t zip64_end_record_size = 56;
// Deflate cannot expand data by more than about 1032 to 1 (258 bytes from a two-bit code).
inline constexpr std::uint64_t deflate_max_ratio = 1032;

// How the bytes of an entry's name in the archive relate to its UTF-8 name.
enum class RawName : std::uint8_t {
  same_as_name,  // UTF-8 or ASCII: the very bytes of the name
  cp437,         // CP437 bytes, which the name is the reading of
  own,           // the name came from the Unicode path field: the bytes are kept apart
};

struct Entry {
  std::string name;      // UTF-8
  std::string relative;  // checked path below the target, '/'-separated
  // The bytes the archive holds for the name, where the name does not already tell them.
  std::string own_raw_name;
  std::uint16_t raw_length = 0;
  RawName raw_form = RawName::same_as_name;
  bool folder = false;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_offset = 0;
  // Where the next entry (or the central directory) starts: this entry's records end before it.
  std::uint64_t data_limit = 0;
  // The DOS date and time (date high), and the UTC seconds of the extended time stamp where
  // the entry has one.
  std::uint32_t dos_stamp = 0;
  std::optional<std::int32_t> utc_seconds;

  // The modification time to give the file, nothing when the archive holds none that is valid.
  std::optional<FileTime> time() const;
  // Whether the local header's bytes of the name are those of the index.
  bool raw_name_is(std::string_view bytes) const;
};

// What the index of one archive may weigh, so that extracting any archive stays within the
// memory of one thread: each entry counts what it and its file's state take (entry_weight) and
// three times the bytes of its name (as named, as a path, in its temporary's path). 21 000
// entries fit, or 14 000 files with paths of 70 characters.
inline constexpr std::uint64_t entry_weight = 448;
inline constexpr std::uint64_t most_index_weight = 9 * 1024 * 1024;

struct ArchiveIndex {
  std::vector<Entry> entries;  // in the order of their data in the archive
  std::uint64_t data_end = 0;  // start of the central directory
  std::uint64_t total_bytes = 0;  // sum of the files' sizes
};

// Reads and checks the index; a failed outcome names the reason and the entry.
Outcome read_index(ReadableFile& file, ArchiveIndex& index);

// The modification time of a DOS date and time (local calendar time), nothing when invalid.
std::optional<FileTime> dos_file_time(std::uint16_t date, std::uint16_t time);

// The ZIP64 extended information field (0x0001) within an extra area: replaces each value that
// holds its 32-bit marker, in the order the format stores them. False when a needed value is absent.
bool apply_zip64_extra(std::span<const std::uint8_t> extra, std::uint64_t& uncompressed,
                       std::uint64_t& compressed, std::uint64_t* local_offset, std::uint32_t* disk);

// The field with this id within an extra area (empty when absent or cut).
std::span<const std::uint8_t> find_extra_field(std::span<const std::uint8_t> extra, std::uint16_t id);

}  // namespace zeq::zip
