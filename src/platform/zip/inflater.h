// Decodes one raw deflate stream, the data of an archive's method 8 entries.
//
// Decoding is what the user waits for during an installation, so the decoder is built for speed:
// a 64-bit bit buffer refilled without branches, decoding tables that resolve most codes in one
// look-up, matches copied eight bytes at a time. It is as strict as zlib: every stream zlib
// refuses is refused, with nothing read beyond the input given or written beyond its buffer.
//
// The compressed bytes are pulled from an Input piece by piece, and the decoded bytes handed to
// an Output in pieces of at most `output_piece` bytes; memory is the 32 KiB window, one piece and
// the tables (about 330 KiB), whatever the size of the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zeq::zip {

class Inflater {
 public:
  static constexpr std::size_t output_piece = 256 * 1024;

  class Input {
   public:
    virtual ~Input() = default;
    // The next piece of the stream's bytes (valid until the next call); empty when there is no
    // more.
    virtual std::span<const std::uint8_t> next() = 0;
  };

  class Output {
   public:
    virtual ~Output() = default;
    // False stops the decoding (the output keeps its own reason).
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
  };

  enum class Result {
    done,      // the stream's last block was decoded and every byte handed over
    bad_data,  // not a valid deflate stream, or it ends before its last block does
    stopped,   // the output refused a piece
  };

  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  Result inflate(Input& input, Output& output);

  // After `done`: the bytes taken from the input that follow the stream's last byte.
  std::size_t unused_input() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zeq::zip
