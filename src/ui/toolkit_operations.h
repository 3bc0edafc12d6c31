// The toolkit's operations, one function each, taking the request block that goes with it: no
// caller pairs an operation code with a block. Each leaves the toolkit's result in the run's
// return code, which is never tested.
#pragma once

#include <cstdint>
#include <span>

#include "ui/request_blocks.h"
#include "ui/toolkit.h"

namespace zeq {

class ToolkitOperations {
 public:
  ToolkitOperations(Toolkit& toolkit, std::int32_t& return_code)
      : toolkit_(toolkit), return_code_(return_code) {}

  // "ZEQ     " in the name block.
  void toolkit_start(NameBlock& block) { call(toolkit_op::toolkit_start, block.bytes()); }
  // A panel's stored definition, whole; the toolkit may write into its return slot.
  void load_panel(std::span<std::uint8_t> definition) { call(toolkit_op::load_panel, definition); }
  void open_window(WindowBlock& block) { call(toolkit_op::open_window, block.bytes()); }
  void show_window(NullItem& item) { call(toolkit_op::show_window, item.bytes()); }
  // The panel's name in the name block.
  void select_window(NameBlock& block) { call(toolkit_op::select_window, block.bytes()); }
  // The conversation block with the panel's field-id list behind it.
  void converse(ConversationBlock& block) { call(toolkit_op::converse, block.bytes()); }
  void get_field(FieldBlock& block) { call(toolkit_op::get_field, block.bytes()); }
  void set_field(FieldBlock& block) { call(toolkit_op::set_field, block.bytes()); }
  void message_box(MessageBlock& block) { call(toolkit_op::message_box, block.bytes()); }
  void close_window(NullItem& item) { call(toolkit_op::close_window, item.bytes()); }
  void toolkit_end(NullItem& item) { call(toolkit_op::toolkit_end, item.bytes()); }

 private:
  void call(std::int16_t operation, std::span<std::uint8_t> block) {
    return_code_ = toolkit_.call(operation, block);
  }

  Toolkit& toolkit_;
  std::int32_t& return_code_;
};

}  // namespace zeq
