// Fuzz target: the extractor's deflate decoder beside zlib's raw inflate, in memory.
//
// The first byte chooses what the rest is. Either a raw deflate stream, as it might stand in an
// archive; or data that zlib first compresses (level, strategy, window, memory level and flushes
// taken from the input, the data possibly repeated past the decoder's output piece), then perhaps
// damages (bytes flipped, the end cut off, bytes appended), so that the decoder sees valid and
// nearly valid streams of every block kind and not only what random bytes reach.
//
// Each stream is decoded by zlib and, with one decoder reused, three times by ours: from one piece,
// from pieces of a size the input chooses, and into an output that refuses its first piece. Ours
// must agree with zlib: the same bytes and the same unused tail when zlib ends the stream, an
// error when zlib reports one or runs out of input, and before an error nothing handed over that
// zlib did not decode.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/zip/inflater.h"

namespace {

using zeq::fuzz::broken;
using zeq::fuzz::require;
using zeq::zip::Inflater;
using Bytes = std::vector<std::uint8_t>;

// Far above what a stream of the fuzzer's length can expand to: past it both decoders are cut.
constexpr std::size_t output_cap = 64u << 20;
constexpr std::size_t repeated_cap = 320u << 10;

// Takes the leading bytes of the input as settings; zero once it is exhausted.
class Settings {
 public:
  Settings(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  unsigned word() { return byte() | (unsigned{byte()} << 8); }
  Bytes rest() const { return at_ < size_ ? Bytes(data_ + at_, data_ + size_) : Bytes(); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct ZlibResult {
  bool done = false;  // the stream ended; otherwise zlib reported an error or ran out of input
  bool capped = false;  // or the output reached the cap
  Bytes bytes;        // what it decoded (up to the error)
  std::size_t unused = 0;
};

ZlibResult zlib_inflate(const Bytes& stream) {
  ZlibResult result;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) broken("zlib's inflate starts");
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  std::size_t produced = 0;
  while (true) {
    if (produced == result.bytes.size()) {
      if (result.bytes.size() >= output_cap) {
        result.capped = true;
        break;
      }
      result.bytes.resize(std::max<std::size_t>(64 * 1024, result.bytes.size() * 2));
    }
    z.next_out = result.bytes.data() + produced;
    z.avail_out = static_cast<uInt>(result.bytes.size() - produced);
    const int status = inflate(&z, Z_NO_FLUSH);
    produced = result.bytes.size() - z.avail_out;
    if (status == Z_STREAM_END) {
      result.done = true;
      result.unused = z.avail_in;
      break;
    }
    if (status != Z_OK) break;                  // bad data, or no progress: the input is over
    if (z.avail_in == 0 && z.avail_out != 0) break;  // the input is over before the stream
  }
  result.bytes.resize(produced);
  inflateEnd(&z);
  return result;
}

class PieceInput : public Inflater::Input {
 public:
  PieceInput(const Bytes& stream, std::size_t piece) : stream_(stream), piece_(piece) {}
  std::span<const std::uint8_t> next() override {
    const std::size_t count = std::min(piece_, stream_.size() - at_);
    std::span<const std::uint8_t> out(stream_.data() + at_, count);
    at_ += count;
    return out;
  }
  // The bytes never taken.
  std::size_t left() const { return stream_.size() - at_; }

 private:
  const Bytes& stream_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

class CollectingOutput : public Inflater::Output {
 public:
  explicit CollectingOutput(bool refuse) : refuse_(refuse) {}
  bool write(std::span<const std::uint8_t> piece) override {
    require(!piece.empty(), "no empty piece is handed over");
    require(piece.size() <= Inflater::output_piece, "no piece is larger than the decoder's piece");
    ++writes;
    if (refuse_) return false;
    if (bytes.size() + piece.size() > output_cap) return false;
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return true;
  }
  Bytes bytes;
  std::size_t writes = 0;

 private:
  bool refuse_;
};

struct OurResult {
  Inflater::Result result;
  Bytes bytes;
  std::size_t writes = 0;
  std::size_t unused = 0;
};

OurResult our_inflate(Inflater& inflater, const Bytes& stream, std::size_t piece, bool refuse) {
  PieceInput input(stream, piece);
  CollectingOutput output(refuse);
  OurResult ours{inflater.inflate(input, output), std::move(output.bytes), output.writes, 0};
  if (ours.result == Inflater::Result::done) ours.unused = inflater.unused_input() + input.left();
  return ours;
}

std::string describe(const OurResult& ours, const ZlibResult& theirs, std::size_t piece) {
  const char* names[] = {"done", "bad_data", "stopped"};
  return "pieces of " + std::to_string(piece) + ": ours " + names[static_cast<int>(ours.result)] + " with " +
         std::to_string(ours.bytes.size()) + " bytes, unused " + std::to_string(ours.unused) + "; zlib " +
         (theirs.done ? "done" : "error") + " with " + std::to_string(theirs.bytes.size()) + " bytes, unused " +
         std::to_string(theirs.unused);
}

void compare(const OurResult& ours, const ZlibResult& theirs, std::size_t piece) {
  const std::string what = describe(ours, theirs, piece);
  if (theirs.done) {
    require(ours.result == Inflater::Result::done, "a stream zlib decodes is decoded", what);
    require(ours.bytes == theirs.bytes, "the bytes decoded are zlib's", what);
    require(ours.unused == theirs.unused, "the bytes after the stream are zlib's", what);
    return;
  }
  if (!theirs.capped) {
    require(ours.result == Inflater::Result::bad_data, "a stream zlib refuses is refused", what);
  }
  require(ours.bytes.size() <= theirs.bytes.size() &&
              std::equal(ours.bytes.begin(), ours.bytes.end(), theirs.bytes.begin()),
          "what is handed over before an error is what zlib decoded", what);
}

// The input's data compressed by zlib as the settings say, then perhaps damaged.
Bytes compressed_stream(Settings& settings, std::uint8_t mode) {
  static constexpr int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  static constexpr int flushes[] = {Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK};
  const std::uint8_t shape = settings.byte();
  const int level = shape % 10;
  const int strategy = strategies[(shape / 10) % 5];
  const std::uint8_t window = settings.byte();
  const int window_bits = std::min(15, 9 + (window & 7));
  const int memory_level = 1 + (window >> 3) % 9;
  const std::uint8_t flushing = settings.byte();
  const std::size_t flush_chunk = std::size_t{16} << (flushing & 7);
  const int flush = flushes[(flushing >> 3) % 5];
  // Mostly a few copies; now and then enough to pass the decoder's output piece and its window.
  const std::uint8_t repeat = settings.byte();
  const unsigned copies = repeat < 248 ? 1 + repeat % 4 : 64u << (repeat - 248) % 8;
  struct Flip {
    unsigned at;
    std::uint8_t mask;
  };
  Flip flips[2] = {};
  if (mode & 0x10) {
    for (Flip& flip : flips) {
      flip.at = settings.word();
      flip.mask = settings.byte();
    }
  }
  const unsigned cut = (mode & 0x40) ? 1 + settings.byte() % 16 : 0;
  const std::size_t appended = (mode & 0x20) ? 1 + settings.byte() % 16 : 0;

  // Copies after the first differ in one byte each, so that matches reach back to older ones too.
  const Bytes data = settings.rest();
  Bytes plain;
  for (unsigned copy = 0; copy < copies && plain.size() + data.size() <= repeated_cap; ++copy) {
    plain.insert(plain.end(), data.begin(), data.end());
    if (copy > 0 && !data.empty()) plain[plain.size() - data.size() + (copy * 7) % data.size()] ^= copy;
  }

  // Many copies are compressed in at most about 64 chunks: the flushes have shown what they do.
  const std::size_t chunk = std::max(flush_chunk, plain.size() / 64);

  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -window_bits, memory_level, strategy) != Z_OK) {
    broken("zlib's deflate starts");
  }
  Bytes stream;
  std::size_t written = 0;
  std::size_t at = 0;
  bool finished = false;
  while (!finished) {
    const std::size_t count = std::min(chunk, plain.size() - at);
    z.next_in = plain.data() + at;
    z.avail_in = static_cast<uInt>(count);
    at += count;
    const int action = at == plain.size() ? Z_FINISH : flush;
    // As much room as the call needs: its output is over when room is left.
    do {
      if (stream.size() - written < 4096) stream.resize(std::max<std::size_t>(stream.size() * 2, 64 * 1024));
      z.next_out = stream.data() + written;
      z.avail_out = static_cast<uInt>(stream.size() - written);
      const int status = deflate(&z, action);
      written = stream.size() - z.avail_out;
      if (status == Z_STREAM_END) {
        finished = true;
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        broken("zlib's deflate takes the data", std::to_string(status));
      }
    } while (!finished && (z.avail_out == 0 || (action == Z_FINISH)));
    if (z.avail_in != 0) broken("zlib's deflate takes every chunk");
  }
  stream.resize(written);
  deflateEnd(&z);

  if (!stream.empty()) {
    for (const Flip& flip : flips) stream[flip.at % stream.size()] ^= flip.mask;
  }
  stream.resize(stream.size() - std::min<std::size_t>(cut, stream.size()));
  for (std::size_t i = 0; i < appended; ++i) stream.push_back(data.empty() ? 0 : data[i % data.size()]);
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::size_t pieces[] = {1, 2, 3, 7, 8, 15, 16, 17, 64, 255, 4096, 65536};
  Settings settings(data, size);
  const std::uint8_t mode = settings.byte();
  const std::size_t piece = pieces[(mode >> 1) % 12 % (sizeof pieces / sizeof pieces[0])];
  const Bytes stream = (mode & 1) ? compressed_stream(settings, mode) : settings.rest();

  const ZlibResult theirs = zlib_inflate(stream);
  // One decoder for the three, as the extractor reuses its decoder from entry to entry.
  Inflater inflater;
  const std::size_t whole = std::max<std::size_t>(stream.size(), 1);
  const OurResult at_once = our_inflate(inflater, stream, whole, false);
  compare(at_once, theirs, whole);
  compare(our_inflate(inflater, stream, piece, false), theirs, piece);

  const OurResult refused = our_inflate(inflater, stream, whole, true);
  if (at_once.writes > 0) {
    require(refused.result == Inflater::Result::stopped, "an output that refuses stops the decoding",
            describe(refused, theirs, whole));
    require(refused.writes == 1, "nothing is handed over after a refusal");
  } else {
    require(refused.result == at_once.result && refused.writes == 0,
            "an output never written to changes nothing", describe(refused, theirs, whole));
  }
  return 0;
}
