#include "platform/zip/entry_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/zip/archive_index.h"

namespace zeq::zip {

struct EntryDecoder::Stream {
  z_stream z{};
  bool ready = false;
  ~Stream() {
    if (ready) inflateEnd(&z);
  }
};

EntryDecoder::EntryDecoder() : stream_(std::make_unique<Stream>()) {
  // Raw deflate: the archive has no zlib header around the data.
  if (inflateInit2(&stream_->z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  stream_->ready = true;
}

EntryDecoder::~EntryDecoder() = default;

void EntryDecoder::start(const Entry& entry) {
  method_ = entry.method;
  input_left_ = entry.compressed_size;
  output_left_ = entry.uncompressed_size;
  expected_crc_ = entry.crc;
  crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
  finished_ = false;
  error_ = Reason::none;
  if (method_ == method_deflate) inflateReset(&stream_->z);
  if (method_ == method_stored && input_left_ == 0) finish();
}

void EntryDecoder::finish() {
  if (output_left_ != 0) {
    error_ = Reason::size_mismatch;
  } else if (crc_ != expected_crc_) {
    error_ = Reason::crc_mismatch;
  } else {
    finished_ = true;
  }
}

EntryDecoder::Step EntryDecoder::decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  Step step;
  if (finished_ || error_ != Reason::none) return step;
  input = input.first(static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), input_left_)));

  if (method_ == method_stored) {
    std::size_t n = std::min(input.size(), output.size());
    std::memcpy(output.data(), input.data(), n);
    step.consumed = step.produced = n;
  } else {
    // One byte of room beyond the declared size shows an entry that holds more than it says,
    // without ever writing more than one buffer of it.
    std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(output.size(), output_left_ + 1));
    z_stream& z = stream_->z;
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(room);
    int result = inflate(&z, Z_NO_FLUSH);
    step.consumed = input.size() - z.avail_in;
    step.produced = room - z.avail_out;
    if (step.produced > output_left_) {
      error_ = Reason::size_mismatch;
      step.produced = 0;
      return step;
    }
    bool stuck = result == Z_BUF_ERROR || (result == Z_OK && step.consumed == 0 && step.produced == 0);
    if (result == Z_STREAM_END) {
      // The stream must end with the entry's last byte.
      if (input_left_ - step.consumed != 0) error_ = Reason::bad_compressed_data;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      error_ = Reason::bad_compressed_data;
    } else if (stuck) {
      error_ = Reason::bad_compressed_data;  // the data ends before the stream does
    }
    if (error_ != Reason::none) {
      step.produced = 0;
      return step;
    }
    input_left_ -= step.consumed;
    output_left_ -= step.produced;
    crc_ = static_cast<std::uint32_t>(crc32(crc_, output.data(), static_cast<uInt>(step.produced)));
    if (result == Z_STREAM_END) finish();
    return step;
  }
  input_left_ -= step.consumed;
  output_left_ -= step.produced;
  crc_ = static_cast<std::uint32_t>(crc32(crc_, output.data(), static_cast<uInt>(step.produced)));
  if (input_left_ == 0) finish();
  return step;
}

}  // namespace zeq::zip
