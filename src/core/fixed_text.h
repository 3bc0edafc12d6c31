// A fixed-width, blank-padded Windows-1252 text: the form of every item the installer keeps.
// Assignment cuts or pads with blanks; there is no terminator inside the item, and a NUL byte is
// just another character (some items are made NUL-terminated on purpose, see nul_terminate).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zeq {

template <std::size_t Width>
class FixedText {
 public:
  static constexpr std::size_t width = Width;

  constexpr FixedText() { bytes_.fill(' '); }
  constexpr explicit FixedText(std::string_view text) { assign(text); }

  // Cut to the width, or padded with blanks.
  constexpr void assign(std::string_view text) {
    std::size_t n = std::min(text.size(), Width);
    for (std::size_t i = 0; i < n; ++i) bytes_[i] = text[i];
    for (std::size_t i = n; i < Width; ++i) bytes_[i] = ' ';
  }
  constexpr FixedText& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  constexpr void fill(char c) { bytes_.fill(c); }
  constexpr void clear() { fill(' '); }

  // Every character, padding included.
  constexpr std::string_view view() const { return {bytes_.data(), Width}; }
  std::string str() const { return std::string(view()); }
  // Up to the last character that is not a blank.
  constexpr std::string_view trimmed() const {
    std::size_t n = Width;
    while (n > 0 && bytes_[n - 1] == ' ') --n;
    return {bytes_.data(), n};
  }
  // The piece a blank-padded item gives: up to its first blank.
  constexpr std::string_view until_blank() const { return until(' '); }
  // The piece a NUL-terminated item gives: up to its first NUL.
  constexpr std::string_view until_nul() const { return until('\0'); }

  constexpr bool is_blank() const {
    return std::all_of(bytes_.begin(), bytes_.end(), [](char c) { return c == ' '; });
  }

  // Zero-based access; comments in the code count positions from 1 as the product's texts do.
  constexpr char& operator[](std::size_t i) { return bytes_[i]; }
  constexpr char operator[](std::size_t i) const { return bytes_[i]; }
  constexpr std::span<char, Width> bytes() { return bytes_; }
  constexpr std::span<const char, Width> bytes() const { return bytes_; }

  friend constexpr bool operator==(const FixedText&, const FixedText&) = default;

 private:
  constexpr std::string_view until(char stop) const {
    std::size_t n = 0;
    while (n < Width && bytes_[n] != stop) ++n;
    return {bytes_.data(), n};
  }

  std::array<char, Width> bytes_;
};

// The view of a fixed-width span of characters inside a larger block, same rules as FixedText.
inline std::string_view until_blank(std::string_view text) {
  return text.substr(0, std::min(text.find(' '), text.size()));
}
inline std::string_view until_nul(std::string_view text) {
  return text.substr(0, std::min(text.find('\0'), text.size()));
}
inline std::string_view trim_blanks(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

// Writes text into a fixed span, cut to it or padded with the pad character.
inline void write_padded(std::span<char> target, std::string_view text, char pad = ' ') {
  std::size_t n = std::min(text.size(), target.size());
  std::copy_n(text.begin(), n, target.begin());
  std::fill(target.begin() + static_cast<std::ptrdiff_t>(n), target.end(), pad);
}

}  // namespace zeq
