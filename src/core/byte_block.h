// A block of bytes with a fixed layout, as the toolkit and the outside modules exchange them.
// Layout types derive from it and name their members with constexpr offsets; no packed structs.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/little_endian.h"

namespace zeq {

template <std::size_t Size>
class ByteBlock {
 public:
  static constexpr std::size_t size = Size;

  constexpr std::span<std::uint8_t, Size> bytes() { return bytes_; }
  constexpr std::span<const std::uint8_t, Size> bytes() const { return bytes_; }

  constexpr std::int16_t number(std::size_t offset) const {
    return le::load16(std::span<const std::uint8_t>(bytes_).subspan(offset, 2));
  }
  constexpr void set_number(std::size_t offset, std::int32_t value) {
    le::store16(std::span<std::uint8_t>(bytes_).subspan(offset, 2), value);
  }
  std::string_view text(std::size_t offset, std::size_t width) const {
    return {reinterpret_cast<const char*>(bytes_.data()) + offset, width};
  }
  std::span<char> chars(std::size_t offset, std::size_t width) {
    return {reinterpret_cast<char*>(bytes_.data()) + offset, width};
  }
  // Writes text cut to the member's width, padded with `pad` (blanks for fixed texts).
  void set_text(std::size_t offset, std::size_t width, std::string_view value, char pad = ' ') {
    std::size_t n = std::min(value.size(), width);
    for (std::size_t i = 0; i < n; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(value[i]);
    for (std::size_t i = n; i < width; ++i) bytes_[offset + i] = static_cast<std::uint8_t>(pad);
  }
  constexpr void zero(std::size_t offset, std::size_t count) {
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, std::uint8_t{0});
  }

 protected:
  std::array<std::uint8_t, Size> bytes_{};
};

}  // namespace zeq
