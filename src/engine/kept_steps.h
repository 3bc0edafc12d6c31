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
// The user gave up at the folder dialog: the installation is undone as after a failure, without
// a message; when something could not be put back, that is said and the run ends.
void undo_cancelled_installation(EngineContext& run);
// Undoes the installation after the extraction module has said what failed; when something
// could not be put back (the module said it was), says that too. The journal then stays for the
// next start.
void undo_after_module_failure(EngineContext& run);
// First thing at start-up: the installer's own folder and its lock, so that one installer runs
// at a time. Another installer running, or a folder that cannot be used, is said and ends the
// run before anything of the disk is touched.
void hold_single_installation(EngineContext& run);
// At start-up, after the lock and before the first window: puts back what a run cut off left,
// and says so. A journal that cannot be read or trusted, or a place it names that cannot be
// reached, is said, and the run ends with nothing moved; the journal of the release before, at
// the root of C:, is never acted on.
void recover_interrupted_installation(EngineContext& run);

}  // namespace zeq
