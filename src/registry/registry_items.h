// The registry's own items: the name of the registry file in hand with the status of its last
// operation, and what the versions list holds while the main window shows it.
#pragma once

#include <array>

#include "core/fixed_text.h"
#include "registry/record_file.h"

namespace zeq {

struct RegistryItems {
  FixedText<23> file_name{"c:/zeqexemf/zeqinst.dir"};  // the runtime suffix at positions 10-11
  FileStatus status = status_ok;
};

struct VersionsListItems {
  FixedText<4000> version_list;
  int list_position = 58;
  FixedText<57> current_row;
  FixedText<6> highest_version{"000000"};
  // The whole folder of each row, by row: a row shows only the first 40 characters of its folder.
  std::array<FixedText<69>, 70> row_folders;
};

}  // namespace zeq
