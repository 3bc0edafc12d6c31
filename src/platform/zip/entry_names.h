// Entry names: from the archive's bytes (CP437, or UTF-8 when the entry says so) to a checked path
// below the target folder. Every name that could land outside the target, or that Windows would
// read as something other than a plain file or folder, is refused here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/zip/outcome.h"

namespace zeq::zip {

// CP437 bytes (the archive's default) to UTF-8; every byte has a character.
std::string cp437_to_utf8(std::string_view bytes);

// True for well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

struct EntryPath {
  // Refusal reason, or Reason::none when the name is safe.
  Reason refusal = Reason::none;
  // The components joined with '/', without a trailing separator or "." components (set when
  // safe); empty for the folder "./", the target itself.
  std::string relative;
  // The name ended with a separator: the entry is a folder.
  bool folder = false;
};

// Checks a UTF-8 entry name. Backslashes count as separators, since Windows reads them so.
EntryPath check_entry_name(std::string_view utf8_name);

// What Windows can hold, in UTF-16 units: a name of 255, and a whole path (with its "\\?\"
// form) of 32 767. An entry's path below the target must leave room for the target and for the
// temporary beside it; the placement checks the whole path once the target is known. The depth
// of a path is bounded by its length: 16 383 levels at most.
inline constexpr std::size_t longest_component = 255;
inline constexpr std::size_t longest_path = 32767 - 4 - 1;
inline constexpr std::size_t longest_relative_path = longest_path - 256;

// UTF-16 units of a well-formed UTF-8 text.
std::size_t windows_length(std::string_view utf8);

// The key under which Windows sees two names as the same file: each UTF-16 unit by its upper
// case (the simple one-to-one mappings of Unicode, as the file system's table has them), so
// "Readme.TXT" and "readme.txt", or "ς" and "Σ", meet.
std::string folded_name(std::string_view utf8_relative);

// The same key appended to `out`, for one name or a part of one.
void append_folded_name(std::string& out, std::string_view utf8);

}  // namespace zeq::zip
