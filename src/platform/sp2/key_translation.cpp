/*
 * Maps one keystroke to a conversation key code by testing the modifiers first and the key ranges
 * after them. Ctrl with Alt is refused at once, letters are settled next, and Alt with another key
 * is then dropped, so the function keys and the final switch need to look only at Ctrl and Shift.
 */
#include "platform/sp2/key_translation.h"

#include "ui/key_codes.h"

namespace zeq::sp2 {

namespace {

// Virtual-key numbers of the system.
constexpr unsigned vk_back = 0x08, vk_tab = 0x09, vk_return = 0x0D, vk_escape = 0x1B;
constexpr unsigned vk_prior = 0x21, vk_next = 0x22, vk_end = 0x23, vk_home = 0x24;
constexpr unsigned vk_left = 0x25, vk_up = 0x26, vk_right = 0x27, vk_down = 0x28;
constexpr unsigned vk_insert = 0x2D, vk_delete = 0x2E, vk_f1 = 0x70, vk_f10 = 0x79;
constexpr unsigned vk_f11 = 0x7A, vk_f12 = 0x7B;

constexpr std::int16_t extended = 256;

}  // namespace

std::optional<std::int16_t> key_code_for(KeyStroke stroke) {
  unsigned vk = stroke.virtual_key;
  if (stroke.control && stroke.alt) return std::nullopt;
  if (vk >= 'A' && vk <= 'Z') {
    if (stroke.alt) return key::alt(static_cast<char>(vk));
    if (stroke.control) return static_cast<std::int16_t>(vk - 'A' + 1);
    return std::nullopt;
  }
  if (stroke.alt) return std::nullopt;
  if (vk >= vk_f1 && vk <= vk_f10) {
    if (stroke.control || stroke.shift) return std::nullopt;
    // F1 gives 256 + 59 = 315 and F10 gives 324.
    return static_cast<std::int16_t>(extended + 59 + static_cast<int>(vk - vk_f1));
  }
  // These two do not continue the F1 to F10 run: they give 389 and 390.
  if (vk == vk_f11 || vk == vk_f12) {
    if (stroke.control || stroke.shift) return std::nullopt;
    return static_cast<std::int16_t>(extended + (vk == vk_f11 ? 133 : 134));
  }
  switch (vk) {
    case vk_return: return 13;
    case vk_escape: return 27;
    case vk_back: return 8;
    case vk_tab: return stroke.shift ? static_cast<std::int16_t>(extended + 15) : std::int16_t{9};
    // In this switch Ctrl changes only the left and right arrows: Left is 331, Ctrl+Left 371.
    case vk_left: return static_cast<std::int16_t>(extended + (stroke.control ? 115 : 75));
    case vk_right: return static_cast<std::int16_t>(extended + (stroke.control ? 116 : 77));
    case vk_home: return static_cast<std::int16_t>(extended + 71);
    case vk_up: return static_cast<std::int16_t>(extended + 72);
    case vk_prior: return static_cast<std::int16_t>(extended + 73);
    case vk_end: return static_cast<std::int16_t>(extended + 79);
    case vk_down: return static_cast<std::int16_t>(extended + 80);
    case vk_next: return static_cast<std::int16_t>(extended + 81);
    case vk_insert: return static_cast<std::int16_t>(extended + 82);
    case vk_delete: return static_cast<std::int16_t>(extended + 83);
    default: return std::nullopt;
  }
}

}  // namespace zeq::sp2
