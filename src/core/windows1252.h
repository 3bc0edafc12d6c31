// Windows-1252 is the character set of every text the installer holds. This header converts it to
// and from the encodings of the outside world (UTF-16 for Windows calls, UTF-8 for source literals
// and the host file system) and turns readable source literals into Windows-1252 at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeq::cp1252 {

// The Unicode code point of each byte 0x80..0x9F; 0 where Windows-1252 leaves the byte undefined.
inline constexpr std::array<char16_t, 32> high_control_block = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code point of one Windows-1252 byte. The five undefined bytes map to themselves, as Windows does.
constexpr char16_t to_code_point(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) {
    char16_t mapped = high_control_block[byte - 0x80];
    return mapped != 0 ? mapped : char16_t(byte);
  }
  return char16_t(byte);
}

// The Windows-1252 byte of a code point, or nothing when the character set lacks it.
constexpr std::optional<unsigned char> from_code_point(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
    return static_cast<unsigned char>(code_point);
  }
  // The five undefined bytes come back from the code points they were read as.
  if (code_point >= 0x80 && code_point <= 0x9F && high_control_block[code_point - 0x80] == 0) {
    return static_cast<unsigned char>(code_point);
  }
  for (std::size_t i = 0; i < high_control_block.size(); ++i) {
    if (high_control_block[i] != 0 && high_control_block[i] == code_point) {
      return static_cast<unsigned char>(0x80 + i);
    }
  }
  return std::nullopt;
}

std::u16string to_utf16(std::string_view text);
std::string to_utf8(std::string_view text);
// Nothing when the text holds a character that Windows-1252 cannot write (or is malformed).
std::optional<std::string> from_utf16(std::u16string_view text);
std::optional<std::string> from_utf8(std::string_view text);

namespace detail {

// Decodes UTF-8 source text; the compile-time literal below stops compiling on a bad sequence or a
// character outside Windows-1252, because a throw is not allowed in a constant expression.
template <std::size_t N>
struct Utf8Source {
  char bytes[N]{};
  std::size_t encoded_length = 0;

  consteval Utf8Source(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
    std::size_t length = 0;
    for (std::size_t i = 0; i + 1 < N;) {
      decode(i);
      ++length;
    }
    encoded_length = length;
  }

  constexpr char32_t decode(std::size_t& i) const {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      ++i;
      return byte;
    }
    std::size_t extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    if (extra == 0) throw "malformed UTF-8 in a Windows-1252 literal";
    char32_t code_point = byte & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      if (i + k + 1 >= N + 1) throw "truncated UTF-8 in a Windows-1252 literal";
      code_point = (code_point << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    i += extra + 1;
    return code_point;
  }
};

template <std::size_t N>
struct Encoded {
  std::array<char, N> bytes{};
  constexpr std::string_view view() const { return {bytes.data(), N}; }
  constexpr operator std::string_view() const { return view(); }
};

}  // namespace detail

// A Windows-1252 literal written readably: W<"Instalação">() or the _w suffix below.
template <detail::Utf8Source Source>
consteval auto encode() {
  detail::Encoded<Source.encoded_length> out{};
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < sizeof(Source.bytes);) {
    char32_t code_point = Source.decode(i);
    auto byte = from_code_point(code_point);
    if (!byte) throw "character not in Windows-1252";
    out.bytes[at++] = static_cast<char>(*byte);
  }
  return out;
}

}  // namespace zeq::cp1252

namespace zeq::literals {

namespace detail_literals {
// One object per literal with static storage, so that a view of it never dangles.
template <cp1252::detail::Utf8Source Source>
inline constexpr auto encoded = cp1252::encode<Source>();
}  // namespace detail_literals

// "Não foi encontrado"_w is the Windows-1252 text of the literal, fixed at compile time.
template <cp1252::detail::Utf8Source Source>
consteval const auto& operator""_w() {
  return detail_literals::encoded<Source>;
}

}  // namespace zeq::literals
