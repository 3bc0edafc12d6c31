// Little-endian numbers inside byte blocks. Every number exchanged with the toolkit is 2-byte
// little-endian (4-byte for a few sizes in the panel definitions), whatever the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zeq::le {

constexpr std::int16_t load16(std::span<const std::uint8_t> at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}
constexpr void store16(std::span<std::uint8_t> at, std::int32_t value) {
  auto v = static_cast<std::uint16_t>(value);
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr std::uint32_t load32(std::span<const std::uint8_t> at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}
constexpr void store32(std::span<std::uint8_t> at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
constexpr std::uint64_t load64(std::span<const std::uint8_t> at) {
  return static_cast<std::uint64_t>(load32(at)) |
         (static_cast<std::uint64_t>(load32(at.subspan(4))) << 32);
}
constexpr void store64(std::span<std::uint8_t> at, std::uint64_t value) {
  store32(at, static_cast<std::uint32_t>(value));
  store32(at.subspan(4), static_cast<std::uint32_t>(value >> 32));
}

// Unsigned numbers at an offset of a block, as the archive's records hold them. The caller has
// checked that the block holds them.
constexpr std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(load16(bytes.subspan(at, 2)));
}
constexpr std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return load32(bytes.subspan(at, 4));
}
constexpr std::uint64_t u64_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return load64(bytes.subspan(at, 8));
}

}  // namespace zeq::le
