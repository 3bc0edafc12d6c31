// The rules a fuzz target checks after each input. A broken rule stops the process at once, so
// that libFuzzer keeps the input as a finding and the corpus replay fails on it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zeq::fuzz {

[[noreturn]] inline void broken(std::string_view rule, std::string_view detail = {}) {
  std::fprintf(stderr, "rule broken: %.*s%s%.*s\n", static_cast<int>(rule.size()), rule.data(),
               detail.empty() ? "" : ": ", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void require(bool holds, std::string_view rule, std::string_view detail = {}) {
  if (!holds) broken(rule, detail);
}

// Bytes as a readable line: printable ASCII kept, everything else as \xNN.
inline std::string visible(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += digits[b >> 4];
      out += digits[b & 15];
    }
  }
  return out;
}

}  // namespace zeq::fuzz
