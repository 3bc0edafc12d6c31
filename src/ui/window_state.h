// The open flag of a panel window, one character per panel in the run's window flags.
#pragma once

#include "core/stored_code.h"

namespace zeq {

enum class WindowState {
  closed,  // "0", and any character but "1"
  open,    // "1"
};
template <>
struct StoredCode<WindowState> {
  static constexpr auto table = two_codes(WindowState::open, '1', WindowState::closed, '0');
};

}  // namespace zeq
