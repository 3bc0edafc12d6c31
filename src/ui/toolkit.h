// The GUI toolkit: every window and message box of the installer. One call, an operation code and
// a parameter block passed by reference; the toolkit answers inside the block. The result of every
// call becomes the run's return code and is never tested. The logic calls it only through
// ToolkitOperations (ui/toolkit_operations.h), which pairs each operation with its block.
#pragma once

#include <cstdint>
#include <span>

namespace zeq {

namespace toolkit_op {
inline constexpr std::int16_t open_window = 0;
inline constexpr std::int16_t show_window = 3;
inline constexpr std::int16_t set_field = 7;
inline constexpr std::int16_t get_field = 8;
inline constexpr std::int16_t close_window = 12;
inline constexpr std::int16_t select_window = 15;
inline constexpr std::int16_t toolkit_end = 16;
inline constexpr std::int16_t converse = 19;
inline constexpr std::int16_t message_box = 48;
inline constexpr std::int16_t toolkit_start = 83;
inline constexpr std::int16_t load_panel = 128;
}  // namespace toolkit_op

class Toolkit {
 public:
  virtual ~Toolkit() = default;
  // `block` covers the whole parameter block; for converse it also covers the panel's field-id
  // list that follows the conversation block.
  virtual std::int32_t call(std::int16_t operation, std::span<std::uint8_t> block) = 0;
};

}  // namespace zeq
