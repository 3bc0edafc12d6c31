// The places an installation writes into are trusted only when no standard user of the PC can
// have turned them: every folder on the way to each, from its drive's root down, is examined by
// itself, nothing followed, before the first write. A link there, or a folder that another user
// owns (one a clerk made), refuses the installation, saying which folder and what to do. The
// folders the installer makes get an access list of their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_context.h"
#include "primitives/operating_system.h"

namespace zeq {

enum class Distrust { link, foreign_owner, unresolved };

struct UntrustedPlace {
  std::string folder;
  Distrust why = Distrust::unresolved;
  friend bool operator==(const UntrustedPlace&, const UntrustedPlace&) = default;
};

// Whether two names are spelt the same, letter case ("A" to "Z") aside and "/" taken for "\\".
bool same_name(std::string_view a, std::string_view b);

// The first folder on the way to any of `places` (each from its root down) that is a link, that
// another user owns, or that cannot be examined; nothing when all are sound. Below a name that is
// not there, nothing is looked at: nothing is there yet. Owners count only on the PC's own
// drives; a network name is checked for links alone.
std::optional<UntrustedPlace> find_untrusted_place(OperatingSystem& os, const std::vector<std::string>& places);

// What the installation writes before the destination is known: the runtime folder and the
// ZEQEXE folder, both registry files' folders, the system folder and the journal's own folder
// (once the start-up has found it; otherwise it is made with the journal).
std::vector<std::string> runtime_places(const EngineContext& run);

// Before the first write: refuses the installation when a place is untrusted (nothing has been
// written, so nothing is undone), closing every window and ending the run.
void check_installation_places(EngineContext& run, const std::vector<std::string>& places);
// After the folder dialog, before the component's first write: the destination and the folders
// above it. A refusal undoes what the installation did so far.
void check_destination(EngineContext& run, std::string_view folder);
// At start-up, before a recovery acts: the folders of every name the journal would have it touch,
// and the journal's place. An untrusted one is reported and the run ends, nothing moved.
void check_recovery_places(EngineContext& run);

// The folders above the destination that are not there, made top down, each noted and given its
// access list; the destination itself is left to the extractor. Ends the installation when one
// cannot be made sound.
void make_folders_above(EngineContext& run, std::string_view destination);
// The access list of a folder of the installer's own (the runtime folder, the ZEQEXE folder),
// whether made now or by an earlier release. A folder that is not there is left alone.
void protect_installer_folder(EngineContext& run, std::string_view folder);

}  // namespace zeq
