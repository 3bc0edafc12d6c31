// The deflate decoder against zlib: the same bytes from every stream zlib decodes, fed in pieces
// of any size, and the same verdict on damaged streams, each rule also shown by a stream built
// bit by bit.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/zip/inflater.h"
#include "support/zip_builder.h"

namespace zeq::zip {
namespace {

using testing::incompressible;

// What a decoder made of a stream: the bytes when it took all of them as one whole stream.
using Verdict = std::optional<std::string>;

Verdict zlib_verdict(const std::string& stream) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
  std::string out;
  std::vector<unsigned char> buffer(64 * 1024);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // the input ends before the stream
  }
  bool whole = result == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

class PieceInput : public Inflater::Input {
 public:
  PieceInput(const std::string& bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  std::span<const std::uint8_t> next() override {
    if (at_ == bytes_.size()) return {};
    std::size_t n = std::min(piece_, bytes_.size() - at_);
    auto out = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes_.data()) + at_, n);
    at_ += n;
    return out;
  }
  bool all_given() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

class StringOutput : public Inflater::Output {
 public:
  bool write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() > Inflater::output_piece) oversized = true;
    text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return refuse_after == 0 || text.size() < refuse_after;
  }
  std::string text;
  bool oversized = false;
  std::size_t refuse_after = 0;  // refuses the piece that reaches this size
};

Verdict our_verdict(Inflater& inflater, const std::string& stream, std::size_t piece) {
  PieceInput input(stream, piece);
  StringOutput output;
  Inflater::Result result = inflater.inflate(input, output);
  EXPECT_FALSE(output.oversized);
  if (result != Inflater::Result::done || !input.all_given() || inflater.unused_input() != 0) return std::nullopt;
  return output.text;
}

std::string deflate_with(const std::string& data, int level, int strategy, int mem_level = 8) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, mem_level, strategy), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string text_like(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const char* words[] = {"cliente", "fatura", "Lisboa", "saldo", "conta", "IVA", "total", "\r\n", "  ", "2024"};
  std::string out;
  while (out.size() < size) {
    out += words[random() % 10];
    out += random() % 4 ? ' ' : ';';
  }
  out.resize(size);
  return out;
}

// Records with small repeats (distances below 8) and long runs, as binary files hold them.
std::string binary_like(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) {
    switch (random() % 4) {
      case 0: out.append(random() % 300 + 1, static_cast<char>(random() % 3)); break;
      case 1:
        for (int i = 0, n = static_cast<int>(random() % 40); i < n; ++i) out += "\x01\x02\x03\x04\x05" + (i % 5);
        break;
      case 2: out += incompressible(random() % 64, random()); break;
      default: {
        std::uint32_t v = random() % 5000;
        out.append(reinterpret_cast<const char*>(&v), 4);
      }
    }
  }
  out.resize(size);
  return out;
}

TEST(ZipInflater, DecodesWhatZlibWritesInPiecesOfAnySize) {
  struct Content {
    std::string what;
    std::string data;
  };
  std::vector<Content> contents = {{"empty", ""},
                                   {"one byte", "x"},
                                   {"text", text_like(300 * 1024, 1)},
                                   {"noise", incompressible(100 * 1024, 2)},
                                   {"binary", binary_like(200 * 1024, 3)},
                                   {"one long run", std::string(700 * 1024, 'z')},
                                   // More than a window and a whole output piece, matches across both.
                                   {"large text", text_like(1200 * 1024, 4)}};
  struct Writer {
    int level;
    int strategy;
    int mem_level;
  };
  std::vector<Writer> writers = {{0, Z_DEFAULT_STRATEGY, 8}, {1, Z_DEFAULT_STRATEGY, 8}, {6, Z_DEFAULT_STRATEGY, 8},
                                 {9, Z_DEFAULT_STRATEGY, 9}, {6, Z_FILTERED, 8},         {6, Z_HUFFMAN_ONLY, 8},
                                 {6, Z_RLE, 8},              {6, Z_FIXED, 8},            {9, Z_DEFAULT_STRATEGY, 1}};
  Inflater inflater;  // one decoder for all, as a worker uses it
  for (const Content& content : contents) {
    for (const Writer& writer : writers) {
      std::string stream = deflate_with(content.data, writer.level, writer.strategy, writer.mem_level);
      for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, stream.size() + 1}) {
        if (piece == 1 && content.data.size() > 400 * 1024) continue;  // one byte at a time is slow
        SCOPED_TRACE(content.what + ", level " + std::to_string(writer.level) + ", strategy " +
                     std::to_string(writer.strategy) + ", pieces of " + std::to_string(piece));
        Verdict ours = our_verdict(inflater, stream, piece);
        ASSERT_TRUE(ours.has_value());
        EXPECT_TRUE(*ours == content.data);
      }
    }
  }
}

TEST(ZipInflater, JudgesDamagedStreamsAsZlibDoes) {
  std::vector<std::string> streams = {deflate_with(text_like(20000, 5), 6, Z_DEFAULT_STRATEGY),
                                      deflate_with(binary_like(20000, 6), 9, Z_DEFAULT_STRATEGY),
                                      deflate_with(text_like(3000, 7), 6, Z_FIXED),
                                      deflate_with(binary_like(5000, 8), 6, Z_RLE),
                                      deflate_with(incompressible(3000, 9), 0, Z_DEFAULT_STRATEGY),
                                      deflate_with(text_like(200, 10), 6, Z_DEFAULT_STRATEGY)};
  std::mt19937 random(12345);
  Inflater inflater;
  int accepted = 0, refused = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string stream = streams[round % streams.size()];
    switch (random() % 5) {
      case 0:
      case 1:  // a few bits flipped; early ones hit the block headers and code lengths
        for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips) {
          std::size_t limit = random() % 2 ? std::min<std::size_t>(stream.size(), 80) : stream.size();
          stream[random() % limit] ^= static_cast<char>(1 << (random() % 8));
        }
        break;
      case 2: stream.resize(random() % stream.size()); break;
      case 3: stream.insert(random() % stream.size(), 1, static_cast<char>(random())); break;
      default: stream += incompressible(1 + random() % 3, random()); break;
    }
    Verdict expected = zlib_verdict(stream);
    Verdict ours = our_verdict(inflater, stream, 1 + random() % 5000);
    ASSERT_EQ(ours.has_value(), expected.has_value()) << "round " << round;
    if (expected) {
      ASSERT_TRUE(*ours == *expected) << "round " << round;
      ++accepted;
    } else {
      ++refused;
    }
  }
  // Both kinds of verdict were reached, so the comparison means something.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 1000);
}

// Deflate streams written bit by bit.
class BitWriter {
 public:
  void bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) bit((value >> i) & 1);
  }
  // Huffman codes go out from their top bit.
  void code(std::uint32_t value, unsigned length) {
    for (unsigned i = length; i-- > 0;) bit((value >> i) & 1);
  }
  void align() {
    while (used_ != 0) bit(0);
  }
  void byte(std::uint8_t value) { bits(value, 8); }
  std::string finish() {
    align();
    return bytes_;
  }

 private:
  void bit(unsigned b) {
    if (used_ == 0) bytes_.push_back('\0');
    bytes_.back() = static_cast<char>(bytes_.back() | (b << used_));
    used_ = (used_ + 1) % 8;
  }
  std::string bytes_;
  unsigned used_ = 0;
};

// The canonical codes of a set of code lengths.
std::vector<std::uint32_t> canonical(const std::vector<std::uint8_t>& lengths) {
  std::vector<unsigned> count(16, 0);
  for (auto l : lengths) ++count[l];
  count[0] = 0;
  std::vector<std::uint32_t> next(16, 0);
  for (unsigned bits = 1, code = 0; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

void fixed_symbol(BitWriter& w, unsigned symbol) {
  if (symbol < 144) w.code(0x30 + symbol, 8);
  else if (symbol < 256) w.code(0x190 + symbol - 144, 9);
  else if (symbol < 280) w.code(symbol - 256, 7);
  else w.code(0xC0 + symbol - 280, 8);
}

// What a dynamic block says: its code lengths as code-length symbols (with their extra bits),
// then its symbols, each a literal/length symbol or a distance symbol with extra bits.
struct DynamicBlock {
  std::vector<std::uint8_t> litlen;  // code lengths, 257-286 of them
  std::vector<std::uint8_t> dist;    // 1-30
  // The code lengths as they are sent: {symbol, extra bits}; when empty, one symbol per length.
  std::vector<std::pair<unsigned, unsigned>> sent_lengths;
  struct Symbol {
    bool distance = false;
    unsigned symbol = 0;
    unsigned extra = 0;
    unsigned extra_bits = 0;
  };
  std::vector<Symbol> symbols;
};

std::string dynamic_stream(const DynamicBlock& block) {
  // The code-length code: 0-15 in 5 bits, 16 in 2, 17 and 18 in 3 (complete).
  std::vector<std::uint8_t> precode(19, 5);
  precode[16] = 2;
  precode[17] = 3;
  precode[18] = 3;
  const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::vector<std::uint32_t> precode_codes = canonical(precode);

  BitWriter w;
  w.bits(1, 1);  // last block
  w.bits(2, 2);  // dynamic
  w.bits(static_cast<std::uint32_t>(block.litlen.size() - 257), 5);
  w.bits(static_cast<std::uint32_t>(block.dist.size() - 1), 5);
  w.bits(19 - 4, 4);
  for (unsigned s : order) w.bits(precode[s], 3);
  std::vector<std::pair<unsigned, unsigned>> sent = block.sent_lengths;
  if (sent.empty()) {
    for (auto l : block.litlen) sent.push_back({l, 0});
    for (auto l : block.dist) sent.push_back({l, 0});
  }
  for (auto [symbol, extra] : sent) {
    w.code(precode_codes[symbol], precode[symbol]);
    if (symbol == 16) w.bits(extra, 2);
    if (symbol == 17) w.bits(extra, 3);
    if (symbol == 18) w.bits(extra, 7);
  }
  std::vector<std::uint32_t> litlen_codes = canonical(block.litlen), dist_codes = canonical(block.dist);
  for (const auto& s : block.symbols) {
    if (s.distance) w.code(dist_codes[s.symbol], block.dist[s.symbol]);
    else w.code(litlen_codes[s.symbol], block.litlen[s.symbol]);
    w.bits(s.extra, s.extra_bits);
  }
  return w.finish();
}

DynamicBlock::Symbol literal(unsigned symbol) { return {false, symbol, 0, 0}; }
DynamicBlock::Symbol distance(unsigned symbol) { return {true, symbol, 0, 0}; }

// Literals 'a' and 'b' and the end in 2 bits each, length 3 (symbol 257) in 2: complete.
std::vector<std::uint8_t> small_litlen() {
  std::vector<std::uint8_t> l(258, 0);
  l['a'] = 2;
  l['b'] = 2;
  l[256] = 2;
  l[257] = 2;
  return l;
}

TEST(ZipInflater, EachRuleOfTheFormatAsZlibAppliesIt) {
  struct Case {
    std::string what;
    std::string stream;
    Verdict expected;
  };
  std::vector<Case> cases;
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(3, 2);  // the reserved block type
    cases.push_back({"reserved block type", w.finish(), std::nullopt});
  }
  for (bool matching : {true, false}) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(0, 2);
    w.align();
    w.bits(3, 16);
    w.bits(matching ? 0xFFFC : 0xFFFD, 16);
    for (char c : std::string("abc")) w.byte(static_cast<std::uint8_t>(c));
    cases.push_back({matching ? "stored block" : "stored block whose length and complement disagree", w.finish(),
                     matching ? Verdict("abc") : std::nullopt});
  }
  // Fixed code: "ab", then a match of 3 at distance 2 (code 1) or 3 (code 2, before the start).
  for (unsigned dist_code : {1u, 2u}) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    fixed_symbol(w, 'a');
    fixed_symbol(w, 'b');
    fixed_symbol(w, 257);
    w.code(dist_code, 5);
    fixed_symbol(w, 256);
    cases.push_back({"fixed code, match at distance " + std::to_string(dist_code + 1), w.finish(),
                     dist_code == 1 ? Verdict("ababa") : std::nullopt});
  }
  for (unsigned invalid : {286u, 287u}) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    fixed_symbol(w, 'a');
    fixed_symbol(w, invalid);
    w.code(0, 5);
    fixed_symbol(w, 256);
    cases.push_back({"fixed code, length symbol " + std::to_string(invalid), w.finish(), std::nullopt});
  }
  for (unsigned invalid : {30u, 31u}) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    fixed_symbol(w, 'a');
    fixed_symbol(w, 257);
    w.code(invalid, 5);
    fixed_symbol(w, 256);
    cases.push_back({"fixed code, distance symbol " + std::to_string(invalid), w.finish(), std::nullopt});
  }

  DynamicBlock base;
  base.litlen = small_litlen();
  base.dist = {1};  // a single distance code of one bit: incomplete, and allowed
  base.symbols = {literal('a'), literal('b'), literal(257), distance(0), literal(256)};
  cases.push_back({"dynamic code with a single one-bit distance code", dynamic_stream(base), Verdict("abbbb")});

  DynamicBlock no_distances = base;
  no_distances.dist = {0};
  no_distances.symbols = {literal('a'), literal('b'), literal(256)};
  cases.push_back({"dynamic code without distance codes, literals only", dynamic_stream(no_distances), Verdict("ab")});
  no_distances.symbols = {literal('a'), literal(257), distance(0), literal(256)};
  cases.push_back({"dynamic code without distance codes, and a match", dynamic_stream(no_distances), std::nullopt});

  DynamicBlock incomplete = base;
  incomplete.litlen[257] = 3;  // a quarter of the code space becomes an eighth
  incomplete.symbols = {literal('a'), literal(256)};
  cases.push_back({"incomplete literal/length code", dynamic_stream(incomplete), std::nullopt});

  DynamicBlock oversubscribed = base;
  oversubscribed.litlen['c'] = 2;
  oversubscribed.symbols = {literal('a'), literal(256)};
  cases.push_back({"over-subscribed literal/length code", dynamic_stream(oversubscribed), std::nullopt});

  DynamicBlock two_distance_bits = base;
  two_distance_bits.dist = {2, 2, 1};  // complete
  two_distance_bits.symbols = {literal('a'), literal('b'), literal(257), distance(1), literal(256)};
  cases.push_back({"complete distance code", dynamic_stream(two_distance_bits), Verdict("ababa")});
  two_distance_bits.dist = {2, 1};  // incomplete, longer than one bit
  cases.push_back({"incomplete distance code", dynamic_stream(two_distance_bits), std::nullopt});

  DynamicBlock no_end = base;
  no_end.litlen[256] = 0;
  no_end.litlen['c'] = 2;
  no_end.symbols = {literal('a')};
  cases.push_back({"no end-of-block code", dynamic_stream(no_end), std::nullopt});

  DynamicBlock repeats = base;
  // The same lengths with runs of zeros: 97 before 'a', 'a' and 'b', 157 up to 256 (138, 16 and
  // 3), then 256 and 257, and the distance code.
  repeats.sent_lengths = {{18, 97 - 11}, {2, 0}, {2, 0}, {18, 138 - 11}, {18, 16 - 11}, {17, 0}, {2, 0}, {2, 0}, {1, 0}};
  cases.push_back({"code lengths with runs of zeros", dynamic_stream(repeats), Verdict("abbbb")});
  // 'a' to 'd' in 3 bits, the last three by repeating the length before.
  DynamicBlock repeated = base;
  repeated.litlen.assign(258, 0);
  std::fill(repeated.litlen.begin() + 'a', repeated.litlen.begin() + 'e', 3);
  repeated.litlen[256] = repeated.litlen[257] = 2;
  repeated.sent_lengths = {{18, 97 - 11}, {3, 0}, {16, 0}, {18, 138 - 11}, {18, 17 - 11}, {2, 0}, {2, 0}, {1, 0}};
  repeated.symbols = {literal('a'), literal('d'), literal(257), distance(0), literal(256)};
  cases.push_back({"code lengths repeating the one before", dynamic_stream(repeated), Verdict("adddd")});
  DynamicBlock repeat_first = base;
  repeat_first.sent_lengths = {{16, 0}};
  cases.push_back({"a repeat of the previous length before any length", dynamic_stream(repeat_first), std::nullopt});
  DynamicBlock repeat_beyond = base;
  repeat_beyond.sent_lengths = {{18, 127}, {18, 127}, {18, 127}};  // 3 x 138 > 258 + 1
  cases.push_back({"repeats beyond the number of lengths", dynamic_stream(repeat_beyond), std::nullopt});

  Inflater inflater;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zlib_verdict(c.stream), c.expected);
    for (std::size_t piece : {std::size_t{1}, c.stream.size() + 1}) EXPECT_EQ(our_verdict(inflater, c.stream, piece), c.expected);
  }
}

TEST(ZipInflater, TellsWhatFollowsTheStreamAndWhenItIsCutShort) {
  std::string data = text_like(50000, 11);
  std::string stream = deflate_with(data, 6, Z_DEFAULT_STRATEGY);
  Inflater inflater;
  {
    std::string longer = stream + "PK\x07\x08";
    PieceInput input(longer, longer.size());
    StringOutput output;
    ASSERT_EQ(inflater.inflate(input, output), Inflater::Result::done);
    EXPECT_EQ(inflater.unused_input(), 4u);
    EXPECT_TRUE(output.text == data);
  }
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, stream.size() / 2, stream.size() - 1}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::string shorter = stream.substr(0, cut);
    PieceInput input(shorter, 100);
    StringOutput output;
    EXPECT_EQ(inflater.inflate(input, output), Inflater::Result::bad_data);
  }
}

// What zlib decodes of a stream cut inside a block: every symbol whose bits are there, padding
// bits included.
void zlib_decoding_before_the_cut(const std::string& stream, std::string& decoded) {
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
  decoded.assign(2 * Inflater::output_piece, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = reinterpret_cast<Bytef*>(decoded.data());
  z.avail_out = static_cast<uInt>(decoded.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_BUF_ERROR);  // the input is over before the stream
  EXPECT_EQ(z.avail_in, 0u);
  decoded.resize(z.total_out);
  inflateEnd(&z);
}

// The decoder, given a cut stream in pieces of one byte and whole, refuses it, having handed over
// no more than zlib decodes of it.
void expect_refused_after_no_more_than(Inflater& inflater, const std::string& stream, const std::string& decoded) {
  for (std::size_t piece : {std::size_t{1}, stream.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    PieceInput input(stream, piece);
    StringOutput output;
    EXPECT_EQ(inflater.inflate(input, output), Inflater::Result::bad_data);
    EXPECT_LE(output.text.size(), decoded.size());
    EXPECT_TRUE(decoded.starts_with(output.text));
  }
}

// A stream cut inside a block whose all-zero codes are a match: the zero bytes that stand in for
// the input past its end would decode as matches, and must never be handed over.
TEST(ZipInflater, HandsOverNothingDecodedFromBeyondTheInput) {
  DynamicBlock block;
  block.litlen.assign(286, 0);
  block.litlen['A'] = 2;
  block.litlen[256] = 2;
  block.litlen[285] = 1;  // length 258, code 0
  block.dist = {1};       // distance 1, code 0
  block.symbols = {literal('A')};
  // Up to just short of the first output piece, with no end: the made-up matches would cross it.
  const std::size_t matches = (Inflater::output_piece - 4 * 258) / 258;
  for (std::size_t i = 0; i < matches; ++i) {
    block.symbols.push_back(literal(285));
    block.symbols.push_back(distance(0));
  }
  const std::string stream = dynamic_stream(block);
  std::string decoded;
  ASSERT_NO_FATAL_FAILURE(zlib_decoding_before_the_cut(stream, decoded));
  ASSERT_GE(decoded.size(), 1 + 258 * matches);
  Inflater inflater;
  expect_refused_after_no_more_than(inflater, stream, decoded);
}

TEST(ZipInflater, StopsWhenTheOutputRefuses) {
  std::string data = text_like(1024 * 1024, 12);
  std::string stream = deflate_with(data, 6, Z_DEFAULT_STRATEGY);
  Inflater inflater;
  PieceInput input(stream, 64 * 1024);
  StringOutput output;
  output.refuse_after = 300 * 1024;
  EXPECT_EQ(inflater.inflate(input, output), Inflater::Result::stopped);
  // It stopped at the piece refused: no more was decoded into the output.
  EXPECT_LE(output.text.size(), 300 * 1024 + Inflater::output_piece);
  EXPECT_TRUE(data.starts_with(output.text));
  // And the same decoder decodes the next stream whole.
  PieceInput again(stream, 64 * 1024);
  StringOutput whole;
  ASSERT_EQ(inflater.inflate(again, whole), Inflater::Result::done);
  EXPECT_TRUE(whole.text == data);
}

// As above where the all-zero code is a literal, which the zero bytes would repeat; where only a
// match's distance would come from them; and where they would end a literal of a code longer than
// the first table's eleven bits. Cut at outputs around the end of the first piece, so that what
// they made up would complete it.
TEST(ZipInflater, HandsOverNoLiteralOrDistanceDecodedFromBeyondTheInput) {
  DynamicBlock block;
  block.litlen.assign(286, 0);
  block.litlen['B'] = 1;  // code 0
  block.litlen['A'] = 2;
  block.litlen[256] = 3;
  block.litlen[285] = 4;  // length 258
  for (unsigned i = 0; i < 7; ++i) block.litlen['a' + i] = static_cast<std::uint8_t>(5 + i);
  block.litlen['C'] = 12;  // eleven ones and a zero
  block.litlen['D'] = 12;
  block.dist = {1};  // distance 1, code 0
  // What dynamic_stream writes before the symbols: the header, the code-length code and a code
  // length of 5 bits for each symbol.
  const std::size_t code_bits = 3 + 5 + 5 + 4 + 19 * 3 + 5 * (block.litlen.size() + block.dist.size());
  enum class Cut { after_literals, after_a_length, inside_a_long_literal };
  Inflater inflater;
  for (Cut cut : {Cut::after_literals, Cut::after_a_length, Cut::inside_a_long_literal}) {
    // The one made-up literal must be the byte that has the piece handed over: for the long
    // literal every output size is tried.
    const std::size_t step = cut == Cut::inside_a_long_literal ? 1 : 7;
    for (std::size_t size = Inflater::output_piece - 400; size <= Inflater::output_piece; size += step) {
      SCOPED_TRACE("cut after " + std::to_string(size) + " bytes, case " + std::to_string(static_cast<int>(cut)));
      // 'A', matches and literals up to `size` bytes. For the long literal, the last 'A' carries
      // the code's first eleven bits as extra bits, after two literals chosen to end them on a
      // byte.
      const bool long_literal = cut == Cut::inside_a_long_literal;
      const std::size_t fill = long_literal ? size - 4 : size - 1;
      std::array<unsigned, 2> aligning{};
      if (long_literal) {
        const std::size_t bits = code_bits + 2 + 5 * (fill / 258) + 2 * (fill % 258) + 2 + 11;
        for (unsigned x : {'A', 'B', 'a', 'b', 'c', 'd', 'e', 'f', 'g'}) {
          for (unsigned y : {'A', 'B', 'a', 'b', 'c', 'd', 'e', 'f', 'g'}) {
            if ((bits + block.litlen[x] + block.litlen[y]) % 8 == 0) aligning = {x, y};
          }
        }
        ASSERT_NE(aligning[0], 0u);
      }
      block.symbols = {literal('A')};
      for (std::size_t i = 0; i < fill / 258; ++i) {
        block.symbols.push_back(literal(285));
        block.symbols.push_back(distance(0));
      }
      for (std::size_t i = 0; i < fill % 258; ++i) block.symbols.push_back(literal('A'));
      if (cut == Cut::after_a_length) block.symbols.push_back(literal(285));
      if (long_literal) {
        for (unsigned x : aligning) block.symbols.push_back(literal(x));
        block.symbols.push_back({false, 'A', 0x7FF, 11});
      }
      const std::string stream = dynamic_stream(block);
      std::string decoded;
      ASSERT_NO_FATAL_FAILURE(zlib_decoding_before_the_cut(stream, decoded));
      if (long_literal) {
        ASSERT_EQ(decoded.size(), size);  // no bit of the stream after the eleven ones
      } else {
        ASSERT_GE(decoded.size(), size);
      }
      expect_refused_after_no_more_than(inflater, stream, decoded);
    }
  }
}

}  // namespace
}  // namespace zeq::zip
