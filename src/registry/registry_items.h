// The registry's own items: the name of the registry file in hand with the status of its last
// operation, and what the versions list holds while the main window shows it.
#pragma once

#include <array>
#include <cstddef>

#include "core/fixed_text.h"
#include "registry/record_file.h"
#include "registry/registry_record.h"

namespace zeq {

struct RegistryItems {
  FixedText<23> file_name{"c:/zeqexemf/zeqinst.dir"};  // the runtime suffix at positions 10-11
  FileStatus status = status_ok;
};

// Rows of 57 characters one after another, row 1 a copy of the highest version's: room for 70.
struct VersionsListItems {
  static constexpr std::size_t row_width = 57;
  static constexpr std::size_t rows = 70;
  FixedText<4000> version_list;
  int list_position = static_cast<int>(row_width) + 1;  // where the next row goes, from 1: row 2
  FixedText<row_width> current_row;
  FixedText<6> highest_version{"000000"};
  // The whole folder of each row, by row: a row shows only the first 40 characters of its folder.
  std::array<FixedText<RegistryRecord::folder_width>, rows> row_folders;
};

}  // namespace zeq
