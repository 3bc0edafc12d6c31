// What is installed: written by the wizard and its dialogs, or from a row of the versions list;
// read by the registry and the installation engine.
#pragma once

#include "core/fixed_text.h"

namespace zeq {

struct InstallChoices {
  FixedText<3> component;  // "pos", "apl" or "run"
  FixedText<2> runtime;    // "mf" or "rm"
  FixedText<8> country_folder;
  FixedText<1> country_digit;
  FixedText<3> version;
  FixedText<3> archive_type;  // "in@" with "mf", "co@" with "rm"
  FixedText<12> country_bitmap;
  FixedText<12> runtime_bitmap;
};

}  // namespace zeq
