#include "platform/zip/checksum.h"

#include <zlib.h>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ZEQ_FOLDED_CRC 1
#include <immintrin.h>
#endif

namespace zeq::zip {

namespace {

std::uint32_t zlib_crc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  // zlib takes lengths as uInt: pieces are far below 4 GiB, but say so.
  while (!bytes.empty()) {
    std::size_t count = bytes.size() < (1u << 30) ? bytes.size() : (1u << 30);
    crc = static_cast<std::uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(count)));
    bytes = bytes.subspan(count);
  }
  return crc;
}

#ifdef ZEQ_FOLDED_CRC

// The folding of the CRC-32's reflected polynomial 0x1DB710641 by carry-less multiplication:
// four 128-bit lanes are folded over 512 bits a step, then into one lane, folded over 128 bits
// a step, reduced to 64 bits and, by Barrett's reduction, to the 32-bit remainder. The
// constants are x^k mod P for the fold distances (bit-reflected), P itself and floor(x^64 / P).
constexpr std::uint64_t fold_512_low = 0x0154442bd4, fold_512_high = 0x01c6e41596;
constexpr std::uint64_t fold_128_low = 0x01751997d0, fold_128_high = 0x00ccaa009e;
constexpr std::uint64_t fold_64 = 0x0163cd6124;
constexpr std::uint64_t polynomial = 0x01db710641, barrett = 0x01f7011641;

#define ZEQ_FOLDING __attribute__((target("pclmul,sse2")))

ZEQ_FOLDING inline __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Folds `lane` forward over the distance the constants stand for, onto `onto`.
ZEQ_FOLDING inline __m128i fold(__m128i lane, __m128i constants, __m128i onto) {
  __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), onto);
}

// `state` is the running remainder (not inverted); bytes.size() is a multiple of 16, at least 64.
ZEQ_FOLDING std::uint32_t folded_crc(std::uint32_t state, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();

  __m128i lanes[4] = {load(at), load(at + 16), load(at + 32), load(at + 48)};
  lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(state)));
  at += 64;
  left -= 64;
  const __m128i by_512 = _mm_set_epi64x(static_cast<long long>(fold_512_high), static_cast<long long>(fold_512_low));
  while (left >= 64) {
    for (int i = 0; i < 4; ++i) lanes[i] = fold(lanes[i], by_512, load(at + 16 * i));
    at += 64;
    left -= 64;
  }

  const __m128i by_128 = _mm_set_epi64x(static_cast<long long>(fold_128_high), static_cast<long long>(fold_128_low));
  __m128i lane = fold(lanes[0], by_128, lanes[1]);
  lane = fold(lane, by_128, lanes[2]);
  lane = fold(lane, by_128, lanes[3]);
  while (left >= 16) {
    lane = fold(lane, by_128, load(at));
    at += 16;
    left -= 16;
  }

  // 128 bits to 64, then to the 32-bit remainder.
  const __m128i low_32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i product = _mm_clmulepi64_si128(lane, by_128, 0x10);
  lane = _mm_xor_si128(_mm_srli_si128(lane, 8), product);
  const __m128i by_64 = _mm_set_epi64x(0, static_cast<long long>(fold_64));
  product = _mm_clmulepi64_si128(_mm_and_si128(lane, low_32), by_64, 0x00);
  lane = _mm_xor_si128(_mm_srli_si128(lane, 4), product);

  const __m128i reduction = _mm_set_epi64x(static_cast<long long>(barrett), static_cast<long long>(polynomial));
  __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(lane, low_32), reduction, 0x10);
  product = _mm_clmulepi64_si128(_mm_and_si128(quotient, low_32), reduction, 0x00);
  lane = _mm_xor_si128(lane, product);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(lane, 4)));
}

bool processor_folds() {
  static const bool folds = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return folds;
}

#endif

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
#ifdef ZEQ_FOLDED_CRC
  if (bytes.size() >= 64 && processor_folds()) {
    std::size_t folded = bytes.size() & ~std::size_t{15};
    crc = ~folded_crc(~crc, bytes.first(folded));
    bytes = bytes.subspan(folded);
  }
#endif
  return zlib_crc(crc, bytes);
}

}  // namespace zeq::zip
