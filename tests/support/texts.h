// Texts as the installer lays them out in its fixed-width items, for the tests' expectations.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeq::testing {

// The text in `width` characters: cut, or filled with `pad`.
inline std::string padded(std::string_view text, std::size_t width, char pad = ' ') {
  std::string out(text.substr(0, width));
  out.resize(width, pad);
  return out;
}

// A folder in the 80 characters of a folder item.
inline std::string padded80(std::string_view folder) { return padded(folder, 80); }

// A picture field's value: eight blanks, the bitmap's name in 12 characters, then its tag.
inline std::string picture_value(std::string_view bitmap, std::string_view tag) {
  return std::string(8, ' ') + padded(bitmap, 12) + std::string(tag);
}

// A row of the versions list: folder (40), blank, point-of-sale mark, two blanks, language,
// version.
inline std::string row(std::string_view folder, bool pos, std::string_view language, std::string_view version) {
  return padded(folder, 40) + " " + (pos ? "X" : " ") + "  " + std::string(language) + std::string(version);
}

}  // namespace zeq::testing
