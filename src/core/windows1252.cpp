/*
 * Converts whole texts one code point at a time through the header's mapping functions. Going out
 * cannot fail, since each byte has a code point. Coming in stops at the first character without a
 * byte and returns nothing, not the part already converted.
 */
#include "core/windows1252.h"

namespace zeq::cp1252 {

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out.push_back(to_code_point(static_cast<unsigned char>(c)));
  return out;
}

std::string to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    char32_t cp = to_code_point(static_cast<unsigned char>(c));
    // No byte maps above 0x2122, so three bytes are enough: 0x80 becomes 0x20AC, written E2 82 AC.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::optional<std::string> from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    // Surrogates never map to Windows-1252.
    auto byte = from_code_point(unit);
    if (!byte || (unit >= 0xD800 && unit <= 0xDFFF)) return std::nullopt;
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

std::optional<std::string> from_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t cp = byte;
    if (byte >= 0x80) {
      if (byte >= 0xF0) extra = 3;
      else if (byte >= 0xE0) extra = 2;
      else if (byte >= 0xC0) extra = 1;
      else return std::nullopt;  // a continuation byte cannot start a character
      // Checked before the continuation bytes are read: a lone C3 at the end has 1 byte left and
      // extra 1, so it is refused.
      if (text.size() - i <= extra) return std::nullopt;
      // The mask drops the lead byte's length bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
      cp = byte & (0x3F >> extra);
      for (std::size_t k = 1; k <= extra; ++k) {
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (next & 0x3F);
      }
    }
    i += extra + 1;
    auto mapped = from_code_point(cp);
    if (!mapped) return std::nullopt;
    out.push_back(static_cast<char>(*mapped));
  }
  return out;
}

}  // namespace zeq::cp1252
