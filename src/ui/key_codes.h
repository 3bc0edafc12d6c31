// The key codes a conversation returns: the control character for Enter, Esc, Tab, Backspace and
// Ctrl+letter; 256 plus the PC keyboard's extended key code for function, cursor, editing,
// Shift+Tab and Alt+letter keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zeq::key {

// Alt with a letter A to Z: 256 plus the letter's key position on the PC keyboard.
constexpr std::int16_t alt(char letter) {
  constexpr std::array<std::int16_t, 26> positions = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  return static_cast<std::int16_t>(256 + positions[static_cast<std::size_t>(letter - 'A')]);
}

inline constexpr std::int16_t ctrl_c = 3;
inline constexpr std::int16_t backspace = 8;
inline constexpr std::int16_t tab = 9;
inline constexpr std::int16_t enter = 13;
inline constexpr std::int16_t ctrl_o = 15;
inline constexpr std::int16_t esc = 27;
inline constexpr std::int16_t shift_tab = 271;
inline constexpr std::int16_t alt_r = alt('R');
inline constexpr std::int16_t alt_p = alt('P');
inline constexpr std::int16_t alt_a = alt('A');
inline constexpr std::int16_t alt_g = alt('G');
inline constexpr std::int16_t alt_m = alt('M');
inline constexpr std::int16_t f1 = 315;
inline constexpr std::int16_t f2 = 316;
inline constexpr std::int16_t f3 = 317;
inline constexpr std::int16_t home = 327;
inline constexpr std::int16_t up = 328;
inline constexpr std::int16_t page_up = 329;
inline constexpr std::int16_t left = 331;
inline constexpr std::int16_t right = 333;
inline constexpr std::int16_t end = 335;
inline constexpr std::int16_t down = 336;
inline constexpr std::int16_t page_down = 337;
inline constexpr std::int16_t insert = 338;
inline constexpr std::int16_t del = 339;
inline constexpr std::int16_t ctrl_left = 371;
inline constexpr std::int16_t ctrl_right = 372;
// Ends a conversation without a key (the window closed from its frame); taken like F3.
inline constexpr std::int16_t close_code = -5;

static_assert(alt_r == 275 && alt_p == 281 && alt_a == 286 && alt_g == 290 && alt_m == 306);

}  // namespace zeq::key
