#include "platform/zip/archive_reader.h"

#include <algorithm>
#include <cstring>

namespace zeq::zip {

std::size_t read_up_to(ReadableFile& file, std::uint64_t offset, std::span<std::uint8_t> out, FsResult& error) {
  std::size_t have = 0;
  while (have < out.size()) {
    std::size_t got = 0;
    FsResult r = file.read_at(offset + have, out.subspan(have), got);
    if (!r.ok()) {
      error = r;
      break;
    }
    if (got == 0) break;  // the file is shorter than it was
    have += got;
  }
  return have;
}

ArchiveReader::ArchiveReader(ReadableFile& file, std::size_t buffer_size)
    : file_(file), buffer_(new std::uint8_t[buffer_size]), capacity_(buffer_size) {}

void ArchiveReader::seek(std::uint64_t offset) { position_ = offset; }

// Makes the buffer hold the byte at the position; false at the end of the file or on an error.
bool ArchiveReader::fill() {
  if (position_ >= buffer_start_ && position_ < buffer_start_ + buffered_) return true;
  if (!error_.ok() || position_ >= file_.size()) return false;
  buffer_start_ = position_;
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, file_.size() - position_));
  buffered_ = read_up_to(file_, buffer_start_, {buffer_.get(), want}, error_);
  return buffered_ > 0;
}

std::span<const std::uint8_t> ArchiveReader::peek(std::size_t max) {
  if (max == 0 || !fill()) return {};
  std::size_t at = static_cast<std::size_t>(position_ - buffer_start_);
  return {buffer_.get() + at, std::min(max, buffered_ - at)};
}

void ArchiveReader::advance(std::size_t count) { position_ += count; }

bool ArchiveReader::read(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    auto piece = peek(out.size());
    if (piece.empty()) return false;
    std::memcpy(out.data(), piece.data(), piece.size());
    advance(piece.size());
    out = out.subspan(piece.size());
  }
  return true;
}

}  // namespace zeq::zip
