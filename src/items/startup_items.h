// Where the installer started and what it found there: the installation media and the Windows
// environment. Written by the start-up; read by the installation engine.
#pragma once

#include "core/fixed_text.h"

namespace zeq {

struct StartupItems {
  FixedText<80> start_folder;
  FixedText<80> cd_root;        // NUL-terminated
  FixedText<80> start_cd_root;  // cd_root before the drive probe
  char cd_suffix = ' ';
  FixedText<80> windows_folder;
  char uses_system32 = 'N';
};

}  // namespace zeq
