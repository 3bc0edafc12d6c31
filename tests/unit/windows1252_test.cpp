#include "core/windows1252.h"

#include <gtest/gtest.h>

namespace zeq {
namespace {

using namespace literals;

TEST(Windows1252, LiteralsAreEncodedAtCompileTime) {
  constexpr auto text = "Instalação"_w;
  static_assert(text.view().size() == 10);
  static_assert(text.view()[7] == '\xE7' && text.view()[8] == '\xE3');
  EXPECT_EQ(std::string_view("Não foi encontrado \"CD de Instalação\""_w),
            "N\xE3o foi encontrado \"CD de Instala\xE7\xE3o\"");
  EXPECT_EQ(std::string_view("€ Guiné"_w), "\x80 Guin\xE9");
}

TEST(Windows1252, RoundTripsThroughUtf16AndUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(cp1252::from_utf16(cp1252::to_utf16(all)), all);
  EXPECT_EQ(cp1252::from_utf8(cp1252::to_utf8(all)), all);
  EXPECT_EQ(cp1252::to_utf16("\x80\xE7"), u"\u20AC\u00E7");
  EXPECT_EQ(cp1252::to_utf8("\xE3"), "\xC3\xA3");
}

TEST(Windows1252, CharactersOutsideTheSetAreRefused) {
  EXPECT_EQ(cp1252::from_utf16(u"\u0416"), std::nullopt);  // Cyrillic
  EXPECT_EQ(cp1252::from_utf16(u"\u4E2D"), std::nullopt);  // Chinese
  EXPECT_EQ(cp1252::from_utf8("\xD0\x96"), std::nullopt);
  EXPECT_EQ(cp1252::from_utf8("\xC3"), std::nullopt);  // truncated
  EXPECT_EQ(cp1252::from_utf8("\x80"), std::nullopt);  // stray continuation byte
}

}  // namespace
}  // namespace zeq
