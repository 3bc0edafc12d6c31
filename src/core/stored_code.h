// A one-character code as an item or a block stores it, and what it means. Beside each code's
// enum stands its table: the codes that are written, and the meaning of every other character
// found. Every code is read with meaning_of and written with flag_of.
#pragma once

#include <array>
#include <cstddef>

namespace zeq {

template <typename Meaning, std::size_t N>
struct CodeTable {
  struct Code {
    Meaning meaning;
    char stored;
  };
  std::array<Code, N> codes;
  Meaning otherwise;

  constexpr Meaning meaning_of(char stored) const {
    for (const Code& code : codes) {
      if (code.stored == stored) return code.meaning;
    }
    return otherwise;
  }
  // The first code of the meaning; a zero byte for a meaning that is only ever read.
  constexpr char code_of(Meaning meaning) const {
    for (const Code& code : codes) {
      if (code.meaning == meaning) return code.stored;
    }
    return '\0';
  }
};

// A flag of two codes: `code` means `meaning`; `other_code`, and every other character, `other`.
template <typename Meaning>
constexpr CodeTable<Meaning, 2> two_codes(Meaning meaning, char code, Meaning other,
                                          char other_code) {
  return {{{{meaning, code}, {other, other_code}}}, other};
}

// Specialised beside each code's enum, with `static constexpr CodeTable<...> table`.
template <typename Meaning>
struct StoredCode;

template <typename Meaning>
constexpr Meaning meaning_of(char stored) {
  return StoredCode<Meaning>::table.meaning_of(stored);
}

template <typename Meaning>
constexpr char flag_of(Meaning meaning) {
  return StoredCode<Meaning>::table.code_of(meaning);
}

}  // namespace zeq
