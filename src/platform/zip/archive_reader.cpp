#include "platform/zip/archive_reader.h"

#include <algorithm>
#include <cstring>

namespace zeq::zip {

ArchiveReader::ArchiveReader(ReadableFile& file, std::size_t buffer_size)
    : file_(file), buffer_(new std::uint8_t[buffer_size]), capacity_(buffer_size) {}

void ArchiveReader::seek(std::uint64_t offset) { position_ = offset; }

// Makes the buffer hold the byte at the position; false at the end of the file or on an error.
bool ArchiveReader::fill() {
  if (position_ >= buffer_start_ && position_ < buffer_start_ + buffered_) return true;
  if (!error_.ok() || position_ >= file_.size()) return false;
  buffer_start_ = position_;
  buffered_ = 0;
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, file_.size() - position_));
  while (buffered_ < want) {
    std::size_t got = 0;
    FsResult r = file_.read_at(buffer_start_ + buffered_,
                               std::span<std::uint8_t>(buffer_.get() + buffered_, want - buffered_), got);
    if (!r.ok()) {
      error_ = r;
      break;
    }
    if (got == 0) break;  // the file is shorter than it was
    buffered_ += got;
  }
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
