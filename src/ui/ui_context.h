// What the interface works on: the toolkit, the interface's own items and the install choices
// that its dialogs write. The registry and the engine see the run through views built on it.
#pragma once

#include <cstdint>

#include "items/install_choices.h"
#include "ui/toolkit.h"
#include "ui/toolkit_operations.h"
#include "ui/ui_state.h"

namespace zeq {

class UiContext {
 public:
  explicit UiContext(Toolkit& toolkit_service) : toolkit(toolkit_service, return_code) {}
  UiContext(const UiContext&) = delete;
  UiContext& operator=(const UiContext&) = delete;

  // The result of the last call of the toolkit or of an outside module; never tested, the exit
  // code of the run.
  std::int32_t return_code = 0;
  ToolkitOperations toolkit;
  UiState ui;
  InstallChoices choices;
};

}  // namespace zeq
