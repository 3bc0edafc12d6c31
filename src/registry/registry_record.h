// One entry of a registry file: 80 bytes of text, the last two a carriage return and line feed so
// that the file reads as 78-character lines.
//
//   0   6  entry_version  "0", version digit 1, ".", version digits 2 and 3, country digit
//   6  69  entry_folder   the installation folder, blank-padded
//  75   3  pos_mark       "pos" for the point-of-sale component, else blanks
//  78   2  line_end       CR LF
#pragma once

#include <cstddef>
#include <string_view>

#include "core/fixed_layout.h"
#include "core/fixed_text.h"
#include "registry/record_file.h"

namespace zeq {

class RegistryRecord : public FixedLayout<char, 80> {
 public:
  static constexpr std::size_t version_offset = 0;
  static constexpr std::size_t version_width = 6;
  static constexpr std::size_t folder_offset = 6;
  static constexpr std::size_t folder_width = 69;
  static constexpr std::size_t pos_mark_offset = 75;
  static constexpr std::size_t pos_mark_width = 3;
  static constexpr std::size_t line_end_offset = 78;

  // The version from which an entry is worth offering: 6.39 and every country below it are not.
  static constexpr std::string_view lowest_usable_version = "06.399";

  // A blanked record: 78 blanks, CR LF.
  RegistryRecord();

  // The record as a record file reads and writes it.
  Record& bytes() { return bytes_; }
  const Record& bytes() const { return bytes_; }

  std::string_view entry_version() const { return text(version_offset, version_width); }
  std::string_view entry_folder() const { return text(folder_offset, folder_width); }
  std::string_view pos_mark() const { return text(pos_mark_offset, pos_mark_width); }
  std::string_view line_end() const { return text(line_end_offset, 2); }

  // Version "640" with country digit "0" gives 06.400; every character is taken as it is.
  void set_entry_version(const FixedText<3>& version, const FixedText<1>& country_digit);
  // The first 69 characters of the folder.
  void set_entry_folder(const FixedText<80>& folder);
  void set_pos_mark(std::string_view mark);
  void set_line_end();
  void blank();

  // A folder that is not blank and a version of 06.399 or later, with two leading digits.
  bool is_usable() const;
  // The entry's 69 characters equal the folder's first 69, and the folder ends there: a folder
  // longer than 69 characters never matches.
  bool matches_folder(const FixedText<80>& folder) const;
};
static_assert(sizeof(RegistryRecord) == sizeof(Record));

}  // namespace zeq
