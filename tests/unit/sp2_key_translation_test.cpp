/*
 * Checks which key code, if any, key_code_for gives for a Windows virtual key and its modifiers.
 * The table holds strokes with a code first and then strokes that must give none.
 */
#include "platform/sp2/key_translation.h"

#include <gtest/gtest.h>

#include "ui/key_codes.h"

namespace zeq::sp2 {
namespace {

// Shift is ignored beside Ctrl or Alt, so Ctrl+Shift+O is still ctrl_o and Alt+Shift+G still
// alt_g. By itself it matters: Shift+Tab has its own code and Shift+F2 has none.
TEST(Sp2KeyTranslation, TheKeysOfThePanels) {
  struct Case {
    // The initialisers give the virtual key, then shift, control and alt; those left out are
    // false.
    KeyStroke stroke;
    std::optional<std::int16_t> code;
  } cases[] = {
      {{0x0D}, key::enter},
      {{0x1B}, key::esc},
      {{'C', false, true}, key::ctrl_c},
      {{'O', false, true}, key::ctrl_o},
      {{'O', true, true}, key::ctrl_o},
      {{0x70}, key::f1},
      {{0x71}, key::f2},
      {{0x72}, key::f3},
      {{0x7B}, 390},
      {{'P', false, false, true}, key::alt_p},
      {{'A', false, false, true}, key::alt_a},
      {{'R', false, false, true}, key::alt_r},
      {{'M', false, false, true}, key::alt_m},
      {{'G', true, false, true}, key::alt_g},
      {{0x09}, key::tab},
      {{0x09, true}, key::shift_tab},
      {{0x08}, key::backspace},
      {{0x26}, key::up},
      {{0x28}, key::down},
      {{0x25}, key::left},
      {{0x27}, key::right},
      {{0x25, false, true}, key::ctrl_left},
      {{0x27, false, true}, key::ctrl_right},
      {{0x24}, key::home},
      {{0x23}, key::end},
      {{0x21}, key::page_up},
      {{0x22}, key::page_down},
      {{0x2D}, key::insert},
      {{0x2E}, key::del},
      // No code: a plain letter, AltGr (Ctrl+Alt), Alt with a function key, a modifier alone.
      {{'P'}, std::nullopt},
      {{'P', false, true, true}, std::nullopt},
      {{0x73, false, false, true}, std::nullopt},
      {{0x71, true}, std::nullopt},
      {{0x10, true}, std::nullopt},
      {{0x12, false, false, true}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_code_for(c.stroke), c.code) << c.stroke.virtual_key << c.stroke.shift << c.stroke.control
                                              << c.stroke.alt;
  }
}

}  // namespace
}  // namespace zeq::sp2
