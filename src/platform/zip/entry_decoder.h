// Decodes one entry's data (stored or deflate) and checks it against the index: no more bytes than
// declared, the exact size, the CRC-32. Decoding knows nothing of files, so that it can later run
// apart from the writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/zip/outcome.h"

namespace zeq::zip {

struct Entry;

class EntryDecoder {
 public:
  EntryDecoder();
  ~EntryDecoder();
  EntryDecoder(const EntryDecoder&) = delete;
  EntryDecoder& operator=(const EntryDecoder&) = delete;

  void start(const Entry& entry);

  struct Step {
    std::size_t consumed = 0;
    std::size_t produced = 0;
  };
  // Decodes from `input` (never more than input_left() bytes) into `output`.
  Step decode(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

  std::uint64_t input_left() const { return input_left_; }
  // All data decoded and found as declared.
  bool finished() const { return finished_; }
  // What was found wrong, or Reason::none.
  Reason error() const { return error_; }

 private:
  void finish();

  struct Stream;
  std::unique_ptr<Stream> stream_;
  std::uint16_t method_ = 0;
  std::uint64_t input_left_ = 0;
  std::uint64_t output_left_ = 0;  // what the entry may still produce
  std::uint32_t expected_crc_ = 0;
  std::uint32_t crc_ = 0;
  bool finished_ = false;
  Reason error_ = Reason::none;
};

}  // namespace zeq::zip
