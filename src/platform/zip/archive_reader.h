// Reads the archive forward through one fixed buffer, so that the disc (or disk) is read in large
// sequential pieces and memory stays the same whatever the archive's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/zip/file_system.h"

namespace zeq::zip {

// Reads into `out` at `offset` until it is full, the file ends or a read fails, and says how much
// it read. A failed read's result goes into `error`, which is left as it was otherwise.
std::size_t read_up_to(ReadableFile& file, std::uint64_t offset, std::span<std::uint8_t> out, FsResult& error);

class ArchiveReader {
 public:
  static constexpr std::size_t default_buffer_size = 256 * 1024;

  explicit ArchiveReader(ReadableFile& file, std::size_t buffer_size = default_buffer_size);

  std::uint64_t size() const { return file_.size(); }
  std::uint64_t position() const { return position_; }
  // Moves to `offset`; what is already buffered there is kept.
  void seek(std::uint64_t offset);
  // Exactly out.size() bytes; false at the end of the file or on a read error.
  bool read(std::span<std::uint8_t> out);
  // Up to `max` bytes at the position without moving past them (empty at the end or on an
  // error); the view stays valid until the next call.
  std::span<const std::uint8_t> peek(std::size_t max);
  void advance(std::size_t count);
  // Set when a read failed (not at the mere end of the file).
  const FsResult& error() const { return error_; }

 private:
  bool fill();

  ReadableFile& file_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_;
  std::uint64_t buffer_start_ = 0;  // file offset of buffer_[0]
  std::size_t buffered_ = 0;
  std::uint64_t position_ = 0;
  FsResult error_;
};

}  // namespace zeq::zip
