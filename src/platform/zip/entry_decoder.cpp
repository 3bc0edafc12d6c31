#include "platform/zip/entry_decoder.h"

#include <algorithm>

#include "platform/zip/archive_index.h"
#include "platform/zip/checksum.h"

namespace zeq::zip {

namespace {

// Counts the compressed bytes given, never more than the entry holds.
class CountedInput : public EntryDecoder::Input {
 public:
  CountedInput(EntryDecoder::Input& input, std::uint64_t size) : input_(input), left_(size) {}

  std::span<const std::uint8_t> next() override {
    if (left_ == 0) return {};
    std::span<const std::uint8_t> piece = input_.next();
    piece = piece.first(static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), left_)));
    left_ -= piece.size();
    return piece;
  }
  // All the entry's bytes were given.
  bool exhausted() const { return left_ == 0; }

 private:
  EntryDecoder::Input& input_;
  std::uint64_t left_;
};

// Passes on no more than the declared size, and the CRC-32 of what it passed.
class CheckedOutput : public EntryDecoder::Output {
 public:
  CheckedOutput(EntryDecoder::Output& output, std::uint64_t size) : output_(output), left_(size) {}

  bool write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() > left_) {
      too_long_ = true;
      return false;
    }
    left_ -= bytes.size();
    crc_ = crc32_update(crc_, bytes);
    if (output_.write(bytes)) return true;
    stopped_ = true;
    return false;
  }

  bool too_long() const { return too_long_; }
  bool stopped() const { return stopped_; }
  std::uint64_t left() const { return left_; }
  std::uint32_t crc() const { return crc_; }

 private:
  EntryDecoder::Output& output_;
  std::uint64_t left_;
  std::uint32_t crc_ = 0;
  bool too_long_ = false;
  bool stopped_ = false;
};

EntryDecoder::Result damaged(Reason reason) { return {EntryDecoder::Status::damaged, reason}; }

}  // namespace

EntryDecoder::Result EntryDecoder::decode(const Entry& entry, Input& input, Output& output) {
  CountedInput counted(input, entry.compressed_size);
  CheckedOutput checked(output, entry.uncompressed_size);

  if (entry.method == method_stored) {
    while (true) {
      std::span<const std::uint8_t> piece = counted.next();
      if (piece.empty()) break;
      if (!checked.write(piece)) return checked.stopped() ? Result{Status::stopped} : damaged(Reason::size_mismatch);
    }
    if (!counted.exhausted()) return damaged(Reason::bad_compressed_data);
  } else {
    Inflater::Result result = inflater_.inflate(counted, checked);
    if (checked.too_long()) return damaged(Reason::size_mismatch);
    if (result == Inflater::Result::stopped) return {Status::stopped};
    if (result == Inflater::Result::bad_data) return damaged(Reason::bad_compressed_data);
    // The stream must end with the entry's last byte.
    if (!counted.exhausted() || inflater_.unused_input() != 0) return damaged(Reason::bad_compressed_data);
  }
  if (checked.left() != 0) return damaged(Reason::size_mismatch);
  if (checked.crc() != entry.crc) return damaged(Reason::crc_mismatch);
  return {};
}

}  // namespace zeq::zip
