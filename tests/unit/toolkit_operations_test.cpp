#include "ui/toolkit_operations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "ui/panels.h"

namespace zeq {
namespace {

// Keeps what the last call handed over: the operation and where its block lies.
class LastCall : public Toolkit {
 public:
  std::int32_t call(std::int16_t op, std::span<std::uint8_t> block) override {
    operation = op;
    data = block.data();
    size = block.size();
    return 1000 + op;
  }
  std::int16_t operation = -1;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

struct Blocks {
  NameBlock name;
  WindowBlock window;
  NullItem null_item;
  ConversationBlock conversation{panel_name(Panel::installed_versions), panel_field_ids(Panel::installed_versions),
                                 field_data_length(Panel::installed_versions)};
  FieldBlock field;
  MessageBlock message;
  std::vector<std::uint8_t> definition = std::vector<std::uint8_t>(40, 7);
};

struct Case {
  const char* name;
  std::int16_t operation;
  // Makes the call and returns the bytes it must have handed over: its block, whole.
  std::function<std::span<std::uint8_t>(ToolkitOperations&, Blocks&)> make;
};

TEST(ToolkitOperations, EachOperationHandsItsOwnCodeWithItsOwnBlockAndKeepsTheResult) {
  const Case cases[] = {
      {"toolkit start", toolkit_op::toolkit_start,
       [](ToolkitOperations& t, Blocks& b) { t.toolkit_start(b.name); return std::span<std::uint8_t>(b.name.bytes()); }},
      {"load panel", toolkit_op::load_panel,
       [](ToolkitOperations& t, Blocks& b) { t.load_panel(b.definition); return std::span<std::uint8_t>(b.definition); }},
      {"open window", toolkit_op::open_window,
       [](ToolkitOperations& t, Blocks& b) { t.open_window(b.window); return std::span<std::uint8_t>(b.window.bytes()); }},
      {"show window", toolkit_op::show_window,
       [](ToolkitOperations& t, Blocks& b) { t.show_window(b.null_item); return std::span<std::uint8_t>(b.null_item.bytes()); }},
      {"select window", toolkit_op::select_window,
       [](ToolkitOperations& t, Blocks& b) { t.select_window(b.name); return std::span<std::uint8_t>(b.name.bytes()); }},
      {"converse", toolkit_op::converse,
       [](ToolkitOperations& t, Blocks& b) { t.converse(b.conversation); return b.conversation.bytes(); }},
      {"get field", toolkit_op::get_field,
       [](ToolkitOperations& t, Blocks& b) { t.get_field(b.field); return std::span<std::uint8_t>(b.field.bytes()); }},
      {"set field", toolkit_op::set_field,
       [](ToolkitOperations& t, Blocks& b) { t.set_field(b.field); return std::span<std::uint8_t>(b.field.bytes()); }},
      {"message box", toolkit_op::message_box,
       [](ToolkitOperations& t, Blocks& b) { t.message_box(b.message); return std::span<std::uint8_t>(b.message.bytes()); }},
      {"close window", toolkit_op::close_window,
       [](ToolkitOperations& t, Blocks& b) { t.close_window(b.null_item); return std::span<std::uint8_t>(b.null_item.bytes()); }},
      {"toolkit end", toolkit_op::toolkit_end,
       [](ToolkitOperations& t, Blocks& b) { t.toolkit_end(b.null_item); return std::span<std::uint8_t>(b.null_item.bytes()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LastCall toolkit;
    std::int32_t return_code = 0;
    ToolkitOperations operations(toolkit, return_code);
    Blocks blocks;
    std::span<std::uint8_t> expected = c.make(operations, blocks);
    EXPECT_EQ(toolkit.operation, c.operation);
    EXPECT_EQ(toolkit.data, expected.data());
    EXPECT_EQ(toolkit.size, expected.size());
    EXPECT_EQ(return_code, 1000 + c.operation);
  }
}

}  // namespace
}  // namespace zeq
