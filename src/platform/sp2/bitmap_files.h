// Where the toolkit finds the bitmap files its panels name: in the folder of its configuration
// file (the one "sp2cfg" names), and failing that in the current folder.
#pragma once

#include <string_view>

namespace zeq::sp2 {

// The folder of a configuration file with its separator ("D:\autorun\bin\" for
// "D:\autorun\bin\zeqsp2.cfg"); empty when the name holds no folder.
template <typename Char>
std::basic_string_view<Char> configuration_folder_of(std::basic_string_view<Char> configuration_file) {
  const Char separators[] = {Char('\\'), Char('/'), Char(0)};
  std::size_t cut = configuration_file.find_last_of(separators);
  if (cut == std::basic_string_view<Char>::npos) return {};
  return configuration_file.substr(0, cut + 1);
}

}  // namespace zeq::sp2
