// The open flag of a panel window, one character per panel in the run's window flags.
#pragma once

namespace zeq {

enum class WindowState { closed, open };

// Only "1" is an open window; "0", and anything else, is closed.
constexpr WindowState window_state_of(char flag) {
  return flag == '1' ? WindowState::open : WindowState::closed;
}

constexpr char flag_of(WindowState state) { return state == WindowState::open ? '1' : '0'; }

}  // namespace zeq
