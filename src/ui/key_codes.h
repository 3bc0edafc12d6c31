// The key codes a conversation returns: the control character for Enter, Esc, Tab, Backspace and
// Ctrl+letter; 256 plus the PC keyboard's extended key code for function, cursor, editing,
// Shift+Tab and Alt+letter keys.
#pragma once

#include <cstdint>

namespace zeq::key {

inline constexpr std::int16_t ctrl_c = 3;
inline constexpr std::int16_t backspace = 8;
inline constexpr std::int16_t tab = 9;
inline constexpr std::int16_t enter = 13;
inline constexpr std::int16_t ctrl_o = 15;
inline constexpr std::int16_t esc = 27;
inline constexpr std::int16_t shift_tab = 271;
inline constexpr std::int16_t alt_r = 275;
inline constexpr std::int16_t alt_p = 281;
inline constexpr std::int16_t alt_a = 286;
inline constexpr std::int16_t alt_g = 290;
inline constexpr std::int16_t alt_m = 306;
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

}  // namespace zeq::key
