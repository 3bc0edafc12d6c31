// The folder dialog module: asks the user for the installation folder.
#pragma once

#include "items/module_requests.h"

namespace zeq::win32 {

// A window titled by the request, with the folder in an edit box (focused, its text selected), a
// button that opens the system's folder picker, OK (Enter) and Cancelar (Esc, the close button).
// The chosen folder comes back in `folder`, left-aligned and blank-padded; a cancellation as "CAN"
// in `action`. A folder that does not exist yet is accepted; one that Windows-1252 cannot write,
// that holds characters no Windows name may hold, or that is too long for the installation's
// paths is refused with a message saying why.
class FolderDialog : public FolderDialogModule {
 public:
  std::int32_t call(FolderDialogRequest& request) override;
  void release() override {}
};

}  // namespace zeq::win32
