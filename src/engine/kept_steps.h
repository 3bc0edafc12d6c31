// The steps of an installation that change the disk, done so that the installation can be undone
// whole (see install_units.h), and the end of an installation that cannot go on.
#pragma once

#include <string_view>

#include "engine/engine_context.h"

namespace zeq {

// Copies copy_source to copy_target as the copy primitive does; an existing target is kept aside
// first, a new one noted. A source that is not there is skipped as always; a copy that cannot be
// made ends the installation.
void copy_kept(EngineContext& run);
// Creates the folder in work_path, noted when it is new.
void create_folder_kept(EngineContext& run);
// Completes the installation (see InstallUnits::complete); one whose completion cannot be noted
// is undone and reported like any failure.
void complete_kept(EngineContext& run);
// Undoes the installation, says so with `what` went wrong, closes every window and ends the run.
[[noreturn]] void fail_installation(EngineContext& run, std::string_view what);
// At start-up, before the first window: puts back what a run cut off left, and says so.
void recover_interrupted_installation(EngineContext& run);

}  // namespace zeq
