#include "platform/sp2/toolkit_core.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "sp2_test_panels.h"
#include "ui/key_codes.h"
#include "ui/request_blocks.h"

namespace zeq::sp2 {
namespace {

// Records what the toolkit asks of the display and plays the user's part in conversations.
class FakeScreen : public Screen {
 public:
  std::vector<std::string> calls;
  // Each conversation: what the user does, given the rules of the conversation.
  std::deque<std::function<ConversationEnd(Window&, const Conversation&)>> users;
  std::optional<MessageAnswer> answer = MessageAnswer::yes;
  MessageRequest last_message;
  bool windows_fail = false;

  bool start() override {
    calls.push_back("start");
    return true;
  }
  bool create(Window& w) override {
    calls.push_back("create " + std::string(panel_key(w.panel.name)));
    return !windows_fail;
  }
  void show(Window& w) override { calls.push_back("show " + std::string(panel_key(w.panel.name))); }
  void select(Window& w) override { calls.push_back("select " + std::string(panel_key(w.panel.name))); }
  void destroy(Window& w) override { calls.push_back("destroy " + std::string(panel_key(w.panel.name))); }
  void field_changed(Window& w, std::size_t place) override {
    calls.push_back("field " + w.panel.fields[place - 1].short_name());
  }
  ConversationEnd converse(Window& w, const Conversation& conversation) override {
    calls.push_back("converse " + std::string(panel_key(w.panel.name)));
    auto user = std::move(users.front());
    users.pop_front();
    return user(w, conversation);
  }
  std::optional<MessageAnswer> message_box(const MessageRequest& request, Window* owner) override {
    last_message = request;
    calls.push_back(std::string("message ") + (owner ? std::string(panel_key(owner->panel.name)) : "-"));
    return answer;
  }
};

std::vector<std::int16_t> ids_of(const testing::PanelSpec& spec) {
  std::vector<std::int16_t> ids;
  for (const auto& f : spec.fields) ids.push_back(f.id);
  return ids;
}

class Sp2ToolkitCore : public ::testing::Test {
 protected:
  FakeScreen screen;
  ToolkitCore toolkit{screen};
  NullItem null;
  std::vector<std::uint8_t> setup_definition = testing::build_definition(testing::psetup());
  std::vector<std::uint8_t> act_definition = testing::build_definition(testing::psetact());
  ConversationBlock setup_block{"PSETUP  ", ids_of(testing::psetup()), 57};
  ConversationBlock act_block{"PSETACT ", ids_of(testing::psetact()), 0};

  std::int32_t start() {
    NameBlock name;
    name.set_name("ZEQ     ");
    return toolkit.call(toolkit_op::toolkit_start, name.bytes());
  }
  std::int32_t open(std::vector<std::uint8_t>& definition, std::string_view name) {
    toolkit.call(toolkit_op::load_panel, definition);
    WindowBlock window;
    window.prepare(name);
    std::int32_t result = toolkit.call(toolkit_op::open_window, window.bytes());
    toolkit.call(toolkit_op::show_window, null.bytes());
    return result;
  }
  std::int32_t select(std::string_view name) {
    NameBlock block;
    block.set_name(name);
    return toolkit.call(toolkit_op::select_window, block.bytes());
  }
  // Fills DIR as the versions list does: its rows, then one blank.
  void fill_list(const std::vector<std::string>& rows) {
    FieldBlock block;
    block.prepare_get(1, FieldBlock::list_capacity);
    ASSERT_EQ(toolkit.call(toolkit_op::get_field, block.bytes()), 0);
    std::string value;
    for (const auto& row : rows) value += row;
    value += ' ';
    auto growth = static_cast<std::int16_t>(value.size()) - block.value_length();
    block.set_text(FieldBlock::variable_offset + 5, value.size(), value);
    block.set_value_length(static_cast<std::int16_t>(value.size()));
    block.set_capacity(static_cast<std::int16_t>(block.capacity() + growth));
    ASSERT_EQ(toolkit.call(toolkit_op::set_field, block.bytes()), 0);
  }
};

TEST_F(Sp2ToolkitCore, OnlyTheMessageBoxWorksOutsideStartAndEnd) {
  MessageBlock message;
  message.clear();
  message.set_icon('s');
  EXPECT_EQ(toolkit.call(toolkit_op::message_box, message.bytes()), 0);
  EXPECT_EQ(toolkit.call(toolkit_op::load_panel, setup_definition), result::not_started);
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(open(setup_definition, "PSETUP  "), 0);
  EXPECT_EQ(toolkit.call(toolkit_op::message_box, message.bytes()), 0);
  EXPECT_EQ(toolkit.call(toolkit_op::toolkit_end, null.bytes()), 0);
  EXPECT_EQ(toolkit.call(toolkit_op::message_box, message.bytes()), 0);
  EXPECT_EQ(message.reply(), 'y');
  EXPECT_EQ(toolkit.call(toolkit_op::show_window, null.bytes()), result::not_started);
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"message -", "start", "create PSETUP", "show PSETUP",
                                                    "message PSETUP", "destroy PSETUP", "message -"}));
  screen.answer.reset();
  EXPECT_EQ(toolkit.call(toolkit_op::message_box, message.bytes()), result::system_failure);
  EXPECT_EQ(message.reply(), '\0');
}

TEST_F(Sp2ToolkitCore, WindowsAreOpenedSelectedAndClosedByName) {
  start();
  open(setup_definition, "PSETUP  ");
  open(act_definition, "PSETACT ");
  EXPECT_EQ(panel_key(toolkit.current_window()->panel.name), "PSETACT");
  EXPECT_EQ(select("PSETUP  "), 0);
  EXPECT_EQ(panel_key(toolkit.current_window()->panel.name), "PSETUP");
  EXPECT_EQ(select("PSETLNG "), result::no_window);
  EXPECT_EQ(toolkit.call(toolkit_op::close_window, null.bytes()), 0);
  EXPECT_EQ(panel_key(toolkit.current_window()->panel.name), "PSETACT");
  WindowBlock unknown;
  unknown.prepare("PSETRUN ");
  EXPECT_EQ(toolkit.call(toolkit_op::open_window, unknown.bytes()), result::unknown_panel);
  EXPECT_EQ(toolkit.call(toolkit_op::toolkit_end, null.bytes()), 0);
  EXPECT_EQ(toolkit.open_windows(), 0u);
  EXPECT_EQ(toolkit.current_window(), nullptr);
  EXPECT_EQ(screen.calls,
            (std::vector<std::string>{"start", "create PSETUP", "show PSETUP", "create PSETACT", "show PSETACT",
                                      "select PSETUP", "destroy PSETUP", "destroy PSETACT"}));
}

TEST_F(Sp2ToolkitCore, ARefusedDefinitionLeavesNoPanel) {
  start();
  std::vector<std::uint8_t> cut(setup_definition.begin(), setup_definition.end() - 1);
  EXPECT_EQ(toolkit.call(toolkit_op::load_panel, cut), result::bad_definition);
  EXPECT_FALSE(toolkit.last_refusal().empty());
  WindowBlock window;
  window.prepare("PSETUP  ");
  EXPECT_EQ(toolkit.call(toolkit_op::open_window, window.bytes()), result::unknown_panel);
  FieldBlock field;
  field.prepare_get(1, 9999);
  EXPECT_EQ(toolkit.call(toolkit_op::get_field, field.bytes()), result::no_window);
}

TEST_F(Sp2ToolkitCore, AConversationAnswersWithTheKeyAndTheFieldName) {
  start();
  open(act_definition, "PSETACT ");
  act_block.reset();
  act_block.set_state(3, 'g');
  screen.users.push_back([](Window&, const Conversation& c) {
    EXPECT_FALSE(c.clicked(3));  // ICON-APL made display only for this conversation
    return *c.clicked(2);        // ICON-POS
  });
  screen.users.push_back([](Window&, const Conversation& c) { return *c.key_pressed(key::f3, 2); });
  EXPECT_EQ(toolkit.call(toolkit_op::converse, act_block.bytes()), 0);
  EXPECT_EQ(act_block.key_code(), key::alt_p);
  EXPECT_EQ(act_block.field_name(), "ICON-POS" + std::string(22, ' '));
  EXPECT_EQ(toolkit.call(toolkit_op::converse, act_block.bytes()), 0);
  EXPECT_EQ(act_block.key_code(), key::f3);
  EXPECT_EQ(act_block.field_name(), std::string(30, ' '));
}

TEST_F(Sp2ToolkitCore, TheVersionsListSelectsTheRowOfTheFieldData) {
  start();
  open(setup_definition, "PSETUP  ");
  std::string first = std::string(40, 'a') + " X  MfCobol 6.400";
  std::string second = std::string(40, 'b') + "    RmCobol 6.401";
  fill_list({first, first, second});
  setup_block.reset();
  std::copy(first.begin(), first.end(), setup_block.field_data().begin());
  setup_block.set_state(5, 'h');

  std::vector<std::optional<std::size_t>> seen;
  screen.users.push_back([&](Window& w, const Conversation& c) {
    seen.push_back(w.selected_rows[3]);
    EXPECT_FALSE(c.visible(5));
    w.selected_rows[3] = 2;  // the user moves down to the last row
    return *c.selection_changed(4, key::down);
  });
  ASSERT_EQ(toolkit.call(toolkit_op::converse, setup_block.bytes()), 0);
  EXPECT_EQ(setup_block.key_code(), key::down);
  EXPECT_EQ(setup_block.field_name(), "DIR" + std::string(27, ' '));
  EXPECT_EQ(setup_block.field_data_text(), second);

  // The row listed twice: the one the user chose stays selected, not the first of its copies.
  std::copy(first.begin(), first.end(), setup_block.field_data().begin());
  screen.users.push_back([&](Window& w, const Conversation& c) {
    seen.push_back(w.selected_rows[3]);
    w.selected_rows[3] = 1;
    return *c.selection_changed(4, key::up);
  });
  screen.users.push_back([&](Window& w, const Conversation& c) {
    seen.push_back(w.selected_rows[3]);
    return *c.key_pressed(key::f2, 4);
  });
  toolkit.call(toolkit_op::converse, setup_block.bytes());
  EXPECT_EQ(setup_block.field_data_text(), first);
  toolkit.call(toolkit_op::converse, setup_block.bytes());
  EXPECT_EQ(setup_block.key_code(), key::f2);
  EXPECT_EQ(seen, (std::vector<std::optional<std::size_t>>{0, 0, 1}));
  EXPECT_EQ(setup_block.field_data_text(), first);
}

// With nothing on screen to act on, a conversation ends as if the window had been closed, so that
// a caller waiting for a key that ends it does not wait for ever.
TEST_F(Sp2ToolkitCore, AConversationWithNoWindowAnswersTheCloseCode) {
  auto asked_for = [&](std::int32_t expected) {
    setup_block.reset();
    setup_block.set_key_code(key::down);
    setup_block.set_field_name("DIR");
    EXPECT_EQ(toolkit.call(toolkit_op::converse, setup_block.bytes()), expected);
    EXPECT_EQ(setup_block.key_code(), key::close_code);
    EXPECT_EQ(setup_block.field_name(), std::string(30, ' '));
  };
  {
    SCOPED_TRACE("before toolkit start");
    asked_for(result::not_started);
  }
  start();
  screen.windows_fail = true;
  {
    SCOPED_TRACE("its window could not be made");
    EXPECT_EQ(open(setup_definition, "PSETUP  "), result::system_failure);
    asked_for(result::no_window);
  }
  screen.windows_fail = false;
  open(setup_definition, "PSETUP  ");
  toolkit.call(toolkit_op::toolkit_end, null.bytes());
  {
    SCOPED_TRACE("after toolkit end");
    asked_for(result::not_started);
  }
  EXPECT_TRUE(screen.users.empty());
}

TEST_F(Sp2ToolkitCore, SetFieldRedrawsTheFieldOfTheCurrentWindow) {
  start();
  open(setup_definition, "PSETUP  ");
  FieldBlock block;
  block.prepare_get(3, FieldBlock::panel_capacity);  // ICON-PAIS
  ASSERT_EQ(toolkit.call(toolkit_op::get_field, block.bytes()), 0);
  block.change_bitmap("cd_ang.bmp  ", "1/124");
  ASSERT_EQ(toolkit.call(toolkit_op::set_field, block.bytes()), 0);
  EXPECT_EQ(toolkit.current_window()->panel.fields[2].bitmap_name(), "cd_ang.bmp");
  EXPECT_EQ(screen.calls.back(), "field ICON-PAIS");

  block.prepare_get(7, FieldBlock::panel_capacity);
  EXPECT_EQ(toolkit.call(toolkit_op::get_field, block.bytes()), result::unknown_field);
  block.prepare_get(1, 20);
  EXPECT_EQ(toolkit.call(toolkit_op::get_field, block.bytes()), result::over_capacity);
}

TEST_F(Sp2ToolkitCore, AConversationBlockThatDoesNotFitIsRefused) {
  start();
  open(act_definition, "PSETACT ");
  act_block.reset();
  auto bytes = act_block.bytes();
  EXPECT_EQ(toolkit.call(toolkit_op::converse, bytes.first(bytes.size() - 1)), result::bad_block);
  EXPECT_EQ(toolkit.call(toolkit_op::converse, bytes.first(100)), result::bad_block);
  std::vector<std::uint8_t> wrong_id(bytes.begin(), bytes.end());
  wrong_id[wrong_id.size() - 2] = 99;
  EXPECT_EQ(toolkit.call(toolkit_op::converse, wrong_id), result::bad_block);
  ConversationBlock other("PSETPAI ", ids_of(testing::psetact()), 0);
  other.reset();
  EXPECT_EQ(toolkit.call(toolkit_op::converse, other.bytes()), result::no_window);
  EXPECT_EQ(other.key_code(), key::close_code);
  EXPECT_TRUE(screen.users.empty());
  EXPECT_EQ(toolkit.call(99, null.bytes()), result::unknown_operation);
}

}  // namespace
}  // namespace zeq::sp2
