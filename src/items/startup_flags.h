// The one-character items the start-up leaves for the rest of the run.
#pragma once

#include "core/stored_code.h"

namespace zeq {

// Which folder of Windows holds the system's files: uses_system32 holds "S" when
// "system32\msvcrt.dll" was found, "N" otherwise. Any character but "S" is the older folder.
enum class SystemFolder { system32, system };
template <>
struct StoredCode<SystemFolder> {
  static constexpr auto table = two_codes(SystemFolder::system32, 'S', SystemFolder::system, 'N');
};

// The character behind "AUTORUN\BIN" in the start-up folder (cd_suffix) is appended to the CD's
// paths as it stands, a blank or a backslash included; a NUL adds nothing.
enum class CdSuffix { none, appended };
template <>
struct StoredCode<CdSuffix> {
  static constexpr CodeTable<CdSuffix, 1> table = {{{{CdSuffix::none, '\0'}}}, CdSuffix::appended};
};

}  // namespace zeq
