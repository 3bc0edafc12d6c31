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
  ConversationBlock conversation{panel_name(Panel::installed_versions),
                                 panel_field_ids(Panel::installed_versions),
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

template <typename Block>
Case row(const char* name, std::int16_t operation, void (ToolkitOperations::*call)(Block&),
         Block Blocks::*block) {
  return {name, operation, [call, block](ToolkitOperations& toolkit, Blocks& blocks) {
            (toolkit.*call)(blocks.*block);
            return std::span<std::uint8_t>((blocks.*block).bytes());
          }};
}

TEST(ToolkitOperations, EachOperationHandsItsOwnCodeWithItsOwnBlockAndKeepsTheResult) {
  using T = ToolkitOperations;
  const Case cases[] = {
      row("toolkit start", toolkit_op::toolkit_start, &T::toolkit_start, &Blocks::name),
      {"load panel", toolkit_op::load_panel,
       [](T& toolkit, Blocks& blocks) {
         toolkit.load_panel(blocks.definition);
         return std::span<std::uint8_t>(blocks.definition);
       }},
      row("open window", toolkit_op::open_window, &T::open_window, &Blocks::window),
      row("show window", toolkit_op::show_window, &T::show_window, &Blocks::null_item),
      row("select window", toolkit_op::select_window, &T::select_window, &Blocks::name),
      row("converse", toolkit_op::converse, &T::converse, &Blocks::conversation),
      row("get field", toolkit_op::get_field, &T::get_field, &Blocks::field),
      row("set field", toolkit_op::set_field, &T::set_field, &Blocks::field),
      row("message box", toolkit_op::message_box, &T::message_box, &Blocks::message),
      row("close window", toolkit_op::close_window, &T::close_window, &Blocks::null_item),
      row("toolkit end", toolkit_op::toolkit_end, &T::toolkit_end, &Blocks::null_item),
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
