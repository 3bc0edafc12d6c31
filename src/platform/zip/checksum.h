// The CRC-32 every entry is checked with (zlib's: the same polynomial, pre- and post-inverted).
// Where the processor multiplies without carries (PCLMULQDQ, x86 from 2010 on), long runs are
// folded 64 bytes a step, about three times as fast as zlib's tables; zlib's own function
// does the rest and everything elsewhere.
#pragma once

#include <cstdint>
#include <span>

namespace zeq::zip {

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace zeq::zip
