#include "platform/zip/inflater.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace zeq::zip {

static_assert(std::endian::native == std::endian::little, "the bit buffer is filled with little-endian loads");

namespace {

constexpr std::size_t window_size = 32 * 1024;
constexpr std::size_t max_match = 258;
// A match is copied in words of 8 bytes, the first five at once: it may write up to 39 bytes past
// its end.
constexpr std::size_t copy_overshoot = 40;
// The window kept from the pieces before, the piece being decoded, and the overshoot of a copy.
constexpr std::size_t buffer_size = window_size + Inflater::output_piece + copy_overshoot;

// One literal/length code with its extra bits and one distance code with its extra bits.
constexpr unsigned max_symbol_bits = 15 + 5 + 15 + 13;
// Near the end of the input the bit buffer is topped up with zero bytes, so that a code can be
// looked up before its length is known; a stream that really uses them is cut short.
constexpr unsigned max_overrun = 8;

constexpr unsigned max_code_length = 15;
constexpr unsigned litlen_root = 11;
constexpr unsigned dist_root = 8;
constexpr unsigned precode_root = 7;
constexpr std::size_t litlen_symbols = 286;  // in a dynamic block; the fixed code has 288
constexpr std::size_t dist_symbols = 30;
constexpr std::size_t precode_symbols = 19;
// The root table and, at most, one subtable of the longest codes per symbol that can need one.
constexpr std::size_t litlen_table_size = (1u << litlen_root) + litlen_symbols * (1u << (max_code_length - litlen_root));
constexpr std::size_t dist_table_size = (1u << dist_root) + dist_symbols * (1u << (max_code_length - dist_root));

// A table entry: bits 0-7 the bits it takes, its code's and those of a length's or distance's
// extra bits after it (for a link, the root's); 8-11 the bits of the code alone (for a link, the
// subtable's index bits); 12-15 what it is; 16-31 its value (the literal, the base length or
// distance, the code lengths' symbol, the subtable's start). So one shift drops a code with its
// extra bits, which are then found in the bits it dropped.
constexpr std::uint32_t literal_flag = 1u << 12;
constexpr std::uint32_t end_flag = 1u << 13;
constexpr std::uint32_t link_flag = 1u << 14;
constexpr std::uint32_t invalid_flag = 1u << 15;

constexpr unsigned bits_of(std::uint32_t entry) { return entry & 0xFF; }
constexpr unsigned code_bits_of(std::uint32_t entry) { return (entry >> 8) & 0xF; }
constexpr std::uint32_t value_of(std::uint32_t entry) { return entry >> 16; }
constexpr std::uint64_t low_bits(unsigned count) { return (std::uint64_t{1} << count) - 1; }
// The value of a length or distance entry, from the bits as they were before it was dropped.
constexpr std::size_t value_with_extra(std::uint32_t entry, std::uint64_t before) {
  return value_of(entry) + static_cast<std::size_t>((before & low_bits(bits_of(entry))) >> code_bits_of(entry));
}

constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> dist_base = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                     33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> dist_extra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code lengths of its code-length code.
constexpr std::array<std::uint8_t, 19> precode_order = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class Code { litlen, dist, precode };

// The entry of a symbol whose code takes `length` bits.
std::uint32_t symbol_entry(Code code, unsigned symbol, unsigned length) {
  std::uint32_t entry = invalid_flag;
  unsigned extra = 0;
  switch (code) {
    case Code::litlen:
      if (symbol < 256) {
        entry = literal_flag | (symbol << 16);
      } else if (symbol == 256) {
        entry = end_flag;
      } else if (symbol < 257 + length_base.size()) {
        entry = std::uint32_t{length_base[symbol - 257]} << 16;
        extra = length_extra[symbol - 257];
      }  // 286 and 287 have codes in the fixed code but no meaning
      break;
    case Code::dist:
      if (symbol < dist_base.size()) {
        entry = std::uint32_t{dist_base[symbol]} << 16;
        extra = dist_extra[symbol];
      }  // 30 and 31, as above
      break;
    case Code::precode: entry = symbol << 16; break;
  }
  return entry | (length << 8) | (length + extra);
}

// The code's bits in the order the stream gives them (deflate stores codes from their top bit).
unsigned reversed(unsigned code, unsigned length) {
  code = ((code & 0x5555) << 1) | ((code >> 1) & 0x5555);
  code = ((code & 0x3333) << 2) | ((code >> 2) & 0x3333);
  code = ((code & 0x0F0F) << 4) | ((code >> 4) & 0x0F0F);
  code = ((code & 0x00FF) << 8) | ((code >> 8) & 0x00FF);
  return code >> (16 - length);
}

// Builds the decoding table of a canonical code from its code lengths, indexed by the next bits
// of the stream (the codes are stored bit-reversed). Codes longer than `root` bits go to
// subtables under their first `root` bits, all of one size for this code. As zlib: a code
// without any symbol is accepted (using it is the error), an over-subscribed code never, an
// incomplete one only when it is a single code of one bit, and never for the code lengths.
bool build_table(const std::uint8_t* lengths, unsigned count, unsigned root, Code code, std::uint32_t* table,
                 std::size_t capacity) {
  std::array<unsigned, max_code_length + 1> counts{};
  for (unsigned i = 0; i < count; ++i) ++counts[lengths[i]];
  unsigned longest = max_code_length;
  while (longest > 0 && counts[longest] == 0) --longest;
  if (longest == 0) {
    std::fill(table, table + (std::size_t{1} << root), invalid_flag);
    return code != Code::precode;
  }

  int left = 1;
  for (unsigned length = 1; length <= max_code_length; ++length) {
    left = 2 * left - static_cast<int>(counts[length]);
    if (left < 0) return false;
  }
  if (left > 0 && (code == Code::precode || longest != 1)) return false;
  // A complete code writes every entry; an incomplete one leaves the rest invalid.
  if (left > 0) std::fill(table, table + (std::size_t{1} << root), invalid_flag);

  // The symbols in the order of their codes: by length, then by symbol. Codes of more than
  // `root` bits then come last, and those under one prefix one after another.
  std::array<unsigned, max_code_length + 1> offsets{};
  unsigned coded = 0;
  for (unsigned length = 1; length <= max_code_length; ++length) {
    offsets[length] = coded;
    coded += counts[length];
  }
  std::array<std::uint16_t, 288> sorted{};
  for (unsigned symbol = 0; symbol < count; ++symbol) {
    if (lengths[symbol] != 0) sorted[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
  }

  const unsigned sub_bits = longest > root ? longest - root : 0;
  const std::size_t root_size = std::size_t{1} << root;
  std::size_t used = root_size;
  std::size_t prefix = root_size;  // of the subtable being filled; none yet
  std::uint32_t* sub = nullptr;
  unsigned value = 0;  // the code, counted up in canonical order
  unsigned length = lengths[sorted[0]];
  for (unsigned i = 0; i < coded; ++i, ++value) {
    const unsigned symbol = sorted[i];
    if (lengths[symbol] != length) {
      value <<= lengths[symbol] - length;
      length = lengths[symbol];
    }
    const unsigned bits = reversed(value, length);
    if (length <= root) {
      const std::uint32_t entry = symbol_entry(code, symbol, length);
      for (std::size_t at = bits; at < root_size; at += std::size_t{1} << length) table[at] = entry;
      continue;
    }
    if ((bits & (root_size - 1)) != prefix) {
      prefix = bits & (root_size - 1);
      const std::size_t sub_size = std::size_t{1} << sub_bits;
      if (used + sub_size > capacity) return false;
      sub = table + used;
      // A subtable need not be full: under its prefix the codes may be shorter than the longest.
      std::fill(sub, sub + sub_size, invalid_flag);
      table[prefix] = link_flag | static_cast<std::uint32_t>(used << 16) | (sub_bits << 8) | root;
      used += sub_size;
    }
    const unsigned rest = length - root;
    const std::uint32_t entry = symbol_entry(code, symbol, rest);
    for (std::size_t at = bits >> root; at < (std::size_t{1} << sub_bits); at += std::size_t{1} << rest) {
      sub[at] = entry;
    }
  }
  return true;
}

// The two ways through a block's symbols (see huffman_block).
struct FastWay {
  static constexpr bool careful = false;
};
struct CarefulWay {
  static constexpr bool careful = true;
};

}  // namespace

struct Inflater::State {
  State() : buffer(new std::uint8_t[buffer_size]) {
    std::array<std::uint8_t, 288> litlen_lengths{};
    std::fill(litlen_lengths.begin(), litlen_lengths.begin() + 144, 8);
    std::fill(litlen_lengths.begin() + 144, litlen_lengths.begin() + 256, 9);
    std::fill(litlen_lengths.begin() + 256, litlen_lengths.begin() + 280, 7);
    std::fill(litlen_lengths.begin() + 280, litlen_lengths.end(), 8);
    std::array<std::uint8_t, 32> dist_lengths{};
    dist_lengths.fill(5);
    build_table(litlen_lengths.data(), 288, litlen_root, Code::litlen, fixed_litlen.data(), fixed_litlen.size());
    build_table(dist_lengths.data(), 32, dist_root, Code::dist, fixed_dist.data(), fixed_dist.size());
  }

  enum class Step { ok, bad, stopped };

  Result run(Input& from, Output& to) {
    input = &from;
    output = &to;
    in = in_end = nullptr;
    bitbuf = 0;
    bitcount = 0;
    overrun = 0;
    input_over = false;
    out = flushed = buffer.get();

    bool last = false;
    while (!last) {
      if (!ensure(3)) return Result::bad_data;
      last = (bitbuf & 1) != 0;
      const unsigned type = (bitbuf >> 1) & 3;
      drop(3);
      Step step = Step::bad;
      if (type == 0) {
        step = stored_block();
      } else if (type == 1) {
        step = huffman_block(fixed_litlen.data(), fixed_dist.data());
      } else if (type == 2) {
        step = read_dynamic_code() ? huffman_block(litlen.data(), dist.data()) : Step::bad;
      }
      if (step == Step::stopped) return Result::stopped;
      if (step == Step::bad) return Result::bad_data;
    }
    if (8 * overrun > bitcount) return Result::bad_data;  // the stream ends beyond its input
    if (out > flushed && !output->write({flushed, out})) return Result::stopped;
    flushed = out;
    return Result::done;
  }

  std::size_t unused_input() const {
    return (bitcount / 8 - overrun) + static_cast<std::size_t>(in_end - in);
  }

  void drop(unsigned count) {
    bitbuf >>= count;
    bitcount -= count;
  }

  bool next_piece() {
    if (input_over) return false;
    std::span<const std::uint8_t> piece = input->next();
    if (piece.empty()) {
      input_over = true;
      return false;
    }
    in = piece.data();
    in_end = in + piece.size();
    return true;
  }

  // At least `count` bits (at most 56) in the bit buffer, byte by byte, across pieces; false
  // when the input is over.
  bool ensure(unsigned count) {
    if (bitcount >= count) return true;
    // The fast refill leaves bits of the following bytes above the count; the bytes added here
    // are OR-ed into clean bits.
    bitbuf &= low_bits(bitcount);
    while (bitcount < count) {
      if (in == in_end && !next_piece()) {
        if (++overrun > max_overrun) return false;
      } else {
        bitbuf |= std::uint64_t{*in++} << bitcount;
      }
      bitcount += 8;
    }
    return true;
  }

  // Where the piece being decoded must end.
  std::uint8_t* piece_end() const { return flushed + Inflater::output_piece; }

  // Hands the decoded bytes over and keeps the last window of them for the matches to come.
  bool flush() {
    if (out > flushed && !output->write({flushed, out})) return false;
    const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(out - buffer.get()), window_size);
    std::memmove(buffer.get(), out - keep, keep);
    out = flushed = buffer.get() + keep;
    return true;
  }

  Step stored_block() {
    drop(bitcount & 7);
    if (!ensure(32)) return Step::bad;
    std::size_t length = bitbuf & 0xFFFF;
    const std::size_t complement = (bitbuf >> 16) & 0xFFFF;
    drop(32);
    if (length != (~complement & 0xFFFF)) return Step::bad;
    // Whole bytes already in the bit buffer come first, then the input itself.
    while (length > 0 && bitcount >= 8) {
      if (out >= piece_end() && !flush()) return Step::stopped;
      *out++ = static_cast<std::uint8_t>(bitbuf);
      drop(8);
      --length;
    }
    if (bitcount == 0) bitbuf = 0;
    while (length > 0) {
      if (out >= piece_end() && !flush()) return Step::stopped;
      if (in == in_end && !next_piece()) return Step::bad;
      const std::size_t count = std::min({length, static_cast<std::size_t>(in_end - in),
                                          static_cast<std::size_t>(piece_end() - out)});
      std::memcpy(out, in, count);
      out += count;
      in += count;
      length -= count;
    }
    return Step::ok;
  }

  bool read_dynamic_code() {
    if (!ensure(14)) return false;
    const unsigned litlen_count = static_cast<unsigned>(bitbuf & 31) + 257;
    const unsigned dist_count = static_cast<unsigned>((bitbuf >> 5) & 31) + 1;
    const unsigned precode_count = static_cast<unsigned>((bitbuf >> 10) & 15) + 4;
    drop(14);
    if (litlen_count > litlen_symbols || dist_count > dist_symbols) return false;

    std::array<std::uint8_t, precode_symbols> precode_lengths{};
    for (unsigned i = 0; i < precode_count; ++i) {
      if (!ensure(3)) return false;
      precode_lengths[precode_order[i]] = static_cast<std::uint8_t>(bitbuf & 7);
      drop(3);
    }
    if (!build_table(precode_lengths.data(), precode_symbols, precode_root, Code::precode, precode.data(),
                     precode.size())) {
      return false;
    }

    // The lengths of both codes come as one sequence: a repeat may run from one into the other.
    std::array<std::uint8_t, litlen_symbols + dist_symbols> lengths{};
    const unsigned total = litlen_count + dist_count;
    for (unsigned i = 0; i < total;) {
      if (!ensure(7 + 7)) return false;
      const std::uint32_t entry = precode[bitbuf & low_bits(precode_root)];
      drop(bits_of(entry));
      const unsigned symbol = value_of(entry);
      if (symbol < 16) {
        lengths[i++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      unsigned repeat = 0;
      std::uint8_t value = 0;
      if (symbol == 16) {
        if (i == 0) return false;
        value = lengths[i - 1];
        repeat = 3 + static_cast<unsigned>(bitbuf & 3);
        drop(2);
      } else if (symbol == 17) {
        repeat = 3 + static_cast<unsigned>(bitbuf & 7);
        drop(3);
      } else {
        repeat = 11 + static_cast<unsigned>(bitbuf & 127);
        drop(7);
      }
      if (repeat > total - i) return false;
      std::fill_n(lengths.begin() + i, repeat, value);
      i += repeat;
    }
    if (lengths[256] == 0) return false;  // a block must be able to end
    return build_table(lengths.data(), litlen_count, litlen_root, Code::litlen, litlen.data(), litlen.size()) &&
           build_table(lengths.data() + litlen_count, dist_count, dist_root, Code::dist, dist.data(), dist.size());
  }

  // The hot loop: state in locals, so that the compiler keeps it in registers across the byte
  // stores (which may alias anything). Far from the ends of the input piece and of the output
  // piece, the symbols are decoded fast, with no checks but the format's; near them, one symbol
  // at a time with the careful refill. Both ways run the one body below.
  Step huffman_block(const std::uint32_t* litlen_table, const std::uint32_t* dist_table) {
    std::uint64_t bits = bitbuf;
    unsigned count = bitcount;
    const std::uint8_t* next = in;
    const std::uint8_t* input_end = in_end;
    std::uint8_t* to = out;
    std::uint8_t* const start = buffer.get();
    // Any symbol decoded before this still ends within the piece.
    std::uint8_t* limit = piece_end() - max_match;
    // Room for two literals or a whole match.
    std::uint8_t* fast_limit = limit - 2;

    // Tops the buffer up to 56-63 bits from a little-endian word of the input; what is in it stays.
    auto refill = [&] {
      std::uint64_t word;
      std::memcpy(&word, next, 8);
      bits |= word << count;
      next += (63 - count) >> 3;
      count |= 56;
    };
    auto drop = [&](std::uint32_t entry) {
      bits >>= bits_of(entry);
      count -= bits_of(entry);
    };
    auto hand_back = [&] {
      bitbuf = bits;
      bitcount = count;
      in = next;
      out = to;
    };
    // Copies a match that lies within the buffer (the distance is checked); `fast` copies in
    // words, writing up to copy_overshoot bytes past the end.
    auto copy = [&](std::size_t length, std::size_t distance, bool fast) {
      const std::uint8_t* from = to - distance;
      std::uint8_t* const end = to + length;
      if (fast && distance >= 8) {
        // Each word's source lies wholly behind what is being written, even when they overlap.
        std::memcpy(to, from, 8);
        std::memcpy(to + 8, from + 8, 8);
        std::memcpy(to + 16, from + 16, 8);
        std::memcpy(to + 24, from + 24, 8);
        std::memcpy(to + 32, from + 32, 8);
        to += 40;
        from += 40;
        while (to < end) {
          std::memcpy(to, from, 8);
          to += 8;
          from += 8;
        }
      } else if (distance == 1) {
        std::memset(to, *from, length);
      } else {
        do {
          *to++ = *from++;
        } while (to < end);
      }
      to = end;
    };

    // Decodes symbols until the block ends, the stream is bad, or the ends of the pieces come
    // near (`more`). The fast way: one refill on entry and one per turn, each from at least 8
    // bytes of input; two literals a turn; the next entry looked up before a match is copied.
    // The careful way: the careful refill, byte by byte, and one symbol; a symbol that reaches
    // into the zero bytes topped up past the input's end is not in the stream, and nothing
    // decoded from them may be written.
    enum class Turn { more, end, bad };
    auto symbols = [&]<class Way>(Way) __attribute__((always_inline)) -> Turn {
      constexpr bool careful = Way::careful;
      unsigned made_up = 0;
      if constexpr (careful) {
        hand_back();
        if (!ensure(max_symbol_bits)) return Turn::bad;
        bits = bitbuf;
        count = bitcount;
        next = in;
        input_end = in_end;
        made_up = 8 * overrun;
      } else {
        refill();
      }
      auto bad = [&] {
        hand_back();
        return Turn::bad;
      };

      std::uint32_t entry = litlen_table[bits & low_bits(litlen_root)];
      do {
        if (entry & literal_flag) {
          drop(entry);
          if (careful && count < made_up) return bad();
          *to++ = static_cast<std::uint8_t>(value_of(entry));
          if constexpr (careful) return Turn::more;
          // A literal takes at most 15 bits of the 56: a second one needs no refill.
          entry = litlen_table[bits & low_bits(litlen_root)];
          if (entry & literal_flag) {
            drop(entry);
            *to++ = static_cast<std::uint8_t>(value_of(entry));
            entry = litlen_table[bits & low_bits(litlen_root)];
          }
          refill();  // the bits below the count, and so the entry, stay as they are
          continue;
        }
        if (entry & link_flag) {
          bits >>= litlen_root;
          count -= litlen_root;
          entry = litlen_table[value_of(entry) + (bits & low_bits(code_bits_of(entry)))];
        }
        std::uint64_t before = bits;
        drop(entry);
        if (careful && count < made_up) return bad();
        if (entry & literal_flag) {
          *to++ = static_cast<std::uint8_t>(value_of(entry));
          if constexpr (careful) return Turn::more;
          refill();
          entry = litlen_table[bits & low_bits(litlen_root)];
          continue;
        }
        if (entry & (end_flag | invalid_flag)) {
          hand_back();
          return (entry & end_flag) ? Turn::end : Turn::bad;
        }
        const std::size_t length = value_with_extra(entry, before);

        entry = dist_table[bits & low_bits(dist_root)];
        if (entry & link_flag) {
          bits >>= dist_root;
          count -= dist_root;
          entry = dist_table[value_of(entry) + (bits & low_bits(code_bits_of(entry)))];
        }
        before = bits;
        drop(entry);
        const std::size_t distance = value_with_extra(entry, before);
        // An invalid code, or a distance before the stream's start.
        if ((entry & invalid_flag) || distance > static_cast<std::size_t>(to - start)) return bad();
        if (careful && count < made_up) return bad();
        if constexpr (careful) {
          copy(length, distance, false);
          return Turn::more;
        }
        refill();
        entry = litlen_table[bits & low_bits(litlen_root)];
        copy(length, distance, true);
      } while (input_end - next >= 8 && to < fast_limit);
      return Turn::more;
    };

    while (true) {
      if (to >= limit) {
        out = to;
        if (!flush()) return Step::stopped;
        to = out;
        limit = piece_end() - max_match;
        fast_limit = limit - 2;
      }
      const Turn turn = input_end - next >= 16 && to < fast_limit ? symbols(FastWay{}) : symbols(CarefulWay{});
      if (turn != Turn::more) return turn == Turn::end ? Step::ok : Step::bad;
    }
  }

  std::unique_ptr<std::uint8_t[]> buffer;
  std::array<std::uint32_t, litlen_table_size> litlen{};
  std::array<std::uint32_t, dist_table_size> dist{};
  std::array<std::uint32_t, 1u << precode_root> precode{};
  std::array<std::uint32_t, 1u << litlen_root> fixed_litlen{};
  std::array<std::uint32_t, 1u << dist_root> fixed_dist{};

  Input* input = nullptr;
  Output* output = nullptr;
  const std::uint8_t* in = nullptr;
  const std::uint8_t* in_end = nullptr;
  std::uint64_t bitbuf = 0;
  unsigned bitcount = 0;
  unsigned overrun = 0;  // zero bytes in the buffer beyond the input's end
  bool input_over = false;
  std::uint8_t* out = nullptr;
  std::uint8_t* flushed = nullptr;  // what is before it was handed over
};

Inflater::Inflater() : state_(std::make_unique<State>()) {}
Inflater::~Inflater() = default;

Inflater::Result Inflater::inflate(Input& input, Output& output) { return state_->run(input, output); }

std::size_t Inflater::unused_input() const { return state_->unused_input(); }

}  // namespace zeq::zip
