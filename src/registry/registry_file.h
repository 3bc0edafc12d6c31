// The registry files "c:/zeqexemf/zeqinst.dir" and "c:/zeqexerm/zeqinst.dir": one 80-byte record
// per installation made.
#pragma once

#include "controller/run.h"

namespace zeq {

// Leaves in destination_folder the folder of the first usable entry of the "mf" file, then of the
// "rm" file, or blanks.
void find_previous_installation(Run& run);
// Records the installation in destination_folder in the file of the chosen runtime and blanks
// that folder's entries in the other runtime's file.
void register_installation(Run& run);

}  // namespace zeq
