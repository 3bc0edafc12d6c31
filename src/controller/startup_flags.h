// The one-character items the start-up leaves for the rest of the run, and how they are read.
#pragma once

namespace zeq {

// Which folder of Windows holds the system's files: uses_system32 holds "S" when
// "system32\msvcrt.dll" was found, "N" otherwise.
enum class SystemFolder { system32, system };

// Only "S" means system32; any other character is taken for the older folder.
constexpr SystemFolder system_folder_of(char flag) {
  return flag == 'S' ? SystemFolder::system32 : SystemFolder::system;
}

constexpr char flag_of(SystemFolder folder) { return folder == SystemFolder::system32 ? 'S' : 'N'; }

// The character behind "AUTORUN\BIN" in the start-up folder (cd_suffix) is appended to the CD's
// paths as it stands, a blank or a backslash included; a NUL adds nothing.
enum class CdSuffix { none, appended };

constexpr CdSuffix cd_suffix_of(char suffix) {
  return suffix == '\0' ? CdSuffix::none : CdSuffix::appended;
}

}  // namespace zeq
