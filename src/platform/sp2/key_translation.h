// The key codes of a conversation from the keys Windows reports: the control character for
// Enter, Esc, Tab, Backspace and Ctrl+letter; 256 plus the PC keyboard's extended code for the
// function, cursor and editing keys, Shift+Tab and Alt+letter.
#pragma once

#include <cstdint>
#include <optional>

namespace zeq::sp2 {

struct KeyStroke {
  unsigned virtual_key = 0;  // the system's virtual-key number
  bool shift = false;
  bool control = false;
  bool alt = false;
};

// Nothing for a key that has no code (a plain letter, Ctrl+Alt, which is AltGr on many
// keyboards, a modifier alone).
std::optional<std::int16_t> key_code_for(KeyStroke stroke);

}  // namespace zeq::sp2
