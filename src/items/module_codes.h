// The codes the installer exchanges with its two outside modules in their request blocks.
#pragma once

#include <string_view>

#include "core/stored_code.h"

namespace zeq {

// The folder dialog is asked with the action "I-O" and the options "NS".
inline constexpr std::string_view folder_dialog_action = "I-O";
inline constexpr std::string_view folder_dialog_options = "NS";

// What the dialog left in the action: "CAN" when the user cancelled, anything else when a folder
// was chosen.
enum class FolderDialogAnswer { chosen, cancelled };

constexpr FolderDialogAnswer folder_dialog_answer_of(std::string_view action) {
  return action == "CAN" ? FolderDialogAnswer::cancelled : FolderDialogAnswer::chosen;
}

// The extractor is asked with the action "UNZ", always in mode "2"; our extractor does not read the
// mode, which is kept for the request's layout.
inline constexpr std::string_view unzip_action = "UNZ";

enum class UnzipMode { standard };
template <>
struct StoredCode<UnzipMode> {
  static constexpr CodeTable<UnzipMode, 1> table = {{{{UnzipMode::standard, '2'}}},
                                                    UnzipMode::standard};
};

// What the extractor left in the action: "ERR" when the extraction failed, anything else when it
// succeeded.
enum class UnzipAnswer { extracted, failed };

constexpr UnzipAnswer unzip_answer_of(std::string_view action) {
  return action == "ERR" ? UnzipAnswer::failed : UnzipAnswer::extracted;
}

}  // namespace zeq
