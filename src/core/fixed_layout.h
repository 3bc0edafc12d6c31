// A fixed layout of bytes: the toolkit's parameter blocks, the outside modules' requests and the
// registry's 80-byte records. A layout type derives from it, names its members with constexpr
// offsets and keeps its size with a static_assert; no packed structs. `Byte` is how the layout's
// users hold its bytes: std::uint8_t for the toolkit's blocks, char for texts.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "core/little_endian.h"

namespace zeq {

template <typename Byte, std::size_t Size>
class FixedLayout {
  static_assert(sizeof(Byte) == 1);

 public:
  static constexpr std::size_t size = Size;

  constexpr std::span<Byte, Size> bytes() { return bytes_; }
  constexpr std::span<const Byte, Size> bytes() const { return bytes_; }

 protected:
  // The member's characters as they stand, padding included.
  std::string_view text(std::size_t offset, std::size_t width) const {
    return {reinterpret_cast<const char*>(bytes_.data()) + offset, width};
  }
  std::span<char> chars(std::size_t offset, std::size_t width) {
    return {reinterpret_cast<char*>(bytes_.data()) + offset, width};
  }
  // Writes text cut to the member's width, padded with `pad` (blanks for fixed texts).
  void set_text(std::size_t offset, std::size_t width, std::string_view value, char pad = ' ') {
    std::size_t n = std::min(value.size(), width);
    for (std::size_t i = 0; i < n; ++i) bytes_[offset + i] = static_cast<Byte>(value[i]);
    for (std::size_t i = n; i < width; ++i) bytes_[offset + i] = static_cast<Byte>(pad);
  }
  constexpr void fill(std::size_t offset, std::size_t count, Byte value) {
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, value);
  }
  constexpr void zero(std::size_t offset, std::size_t count) { fill(offset, count, Byte{0}); }

  // 2-byte little-endian numbers, as the toolkit exchanges them.
  constexpr std::int16_t number(std::size_t offset) const
    requires std::is_same_v<Byte, std::uint8_t>
  {
    return le::load16(std::span<const std::uint8_t>(bytes_).subspan(offset, 2));
  }
  constexpr void set_number(std::size_t offset, std::int32_t value)
    requires std::is_same_v<Byte, std::uint8_t>
  {
    le::store16(std::span<std::uint8_t>(bytes_).subspan(offset, 2), value);
  }

  std::array<Byte, Size> bytes_{};
};

}  // namespace zeq
