/*
 * Builds and checks registry entries in place: construction blanks the record and ends its line,
 * so a field not set afterwards reads as blanks.
 */
#include "registry/registry_record.h"

#include <algorithm>

namespace zeq {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

RegistryRecord::RegistryRecord() { blank(); }

void RegistryRecord::set_entry_version(const FixedText<3>& version, const FixedText<1>& country_digit) {
  bytes_[version_offset] = '0';
  bytes_[version_offset + 1] = version[0];
  bytes_[version_offset + 2] = '.';
  bytes_[version_offset + 3] = version[1];
  bytes_[version_offset + 4] = version[2];
  bytes_[version_offset + 5] = country_digit[0];
}

void RegistryRecord::set_entry_folder(const FixedText<80>& folder) {
  set_text(folder_offset, folder_width, folder.view());
}

void RegistryRecord::set_pos_mark(std::string_view mark) { set_text(pos_mark_offset, pos_mark_width, mark); }

void RegistryRecord::set_line_end() {
  bytes_[line_end_offset] = '\r';
  bytes_[line_end_offset + 1] = '\n';
}

void RegistryRecord::blank() {
  fill(0, line_end_offset, ' ');
  set_line_end();
}

bool RegistryRecord::is_usable() const {
  std::string_view version = entry_version();
  // Comparing as text orders versions rightly because each digit has a fixed place: 06.400 passes,
  // 06.390 does not. Letters sort above digits, so without the digit tests a version starting with
  // one would pass.
  return trim_blanks(entry_folder()).size() > 0 && is_digit(version[0]) && is_digit(version[1]) &&
         version >= lowest_usable_version;
}

bool RegistryRecord::matches_folder(const FixedText<80>& folder) const {
  std::string_view whole = folder.view();
  // The 11 characters the entry has no room for; a single non-blank among them rejects the folder.
  std::string_view rest = whole.substr(folder_width);
  return whole.substr(0, folder_width) == entry_folder() &&
         std::all_of(rest.begin(), rest.end(), [](char c) { return c == ' '; });
}

}  // namespace zeq
