// Fuzz target: the toolkit's reading of a panel definition, with the input as the definition
// handed to load panel.
//
// A definition the toolkit accepts is then used as the installer uses one: its window is opened,
// every field is fetched with get field and handed back with set field (first unchanged, which
// must give back the same record, then with its bitmap changed), and a conversation runs in which
// the user moves round the fields, changes every list's selection, presses every exit key and
// clicks every field before pressing Enter.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/sp2/conversation.h"
#include "platform/sp2/panel_reader.h"
#include "platform/sp2/toolkit_core.h"
#include "ui/key_codes.h"
#include "ui/request_blocks.h"
#include "ui/toolkit.h"

namespace {

using namespace zeq::sp2;
using zeq::fuzz::require;

class QuietScreen : public Screen {
 public:
  bool start() override { return true; }
  bool create(Window&) override { return true; }
  void show(Window&) override {}
  void select(Window&) override {}
  void destroy(Window&) override {}
  void field_changed(Window& window, std::size_t place) override {
    require(place >= 1 && place <= window.panel.fields.size(), "a changed field is one of the window's");
  }

  ConversationEnd converse(Window& window, const Conversation& conversation) override {
    const PanelModel& panel = window.panel;
    const std::size_t count = panel.fields.size();
    auto is_place = [&](std::size_t place) { return place >= 1 && place <= count; };

    std::size_t focus = conversation.first_focus();
    require(focus == 0 || (is_place(focus) && conversation.focusable(focus)), "the first focus takes the focus");
    for (std::size_t i = 0; focus != 0 && i <= count; ++i) {
      focus = conversation.next_focus(focus, i % 2 == 0);
      require(is_place(focus) && conversation.focusable(focus), "the focus moves to a field that takes it");
    }
    for (std::size_t place = 1; place <= count; ++place) {
      const Field& field = panel.fields[place - 1];
      if (field.kind() == FieldKind::list) {
        std::size_t rows = field.rows().size();
        if (rows > 0) window.selected_rows[place - 1] = rows - 1;
        if (auto end = conversation.selection_changed(place, zeq::key::down)) {
          require(end->place == 0 || is_place(end->place), "a selection reports one of the fields");
        }
      }
      if (auto end = conversation.clicked(place)) {
        require(end->place == place && conversation.choosable(place), "a click reports the field clicked");
      }
    }
    for (std::int16_t code : panel.exit_keys) {
      auto end = conversation.key_pressed(code, focus);
      require(end && end->key == code, "every exit key ends the conversation with itself");
      require(end->place == 0 || is_place(end->place), "a key reports one of the fields");
    }
    return conversation.key_pressed(zeq::key::enter, focus).value_or(conversation.closed());
  }

  std::optional<MessageAnswer> message_box(const MessageRequest&, Window*) override { return std::nullopt; }
};

std::int32_t call(ToolkitCore& toolkit, std::int16_t operation, std::span<std::uint8_t> block) {
  return toolkit.call(operation, block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  std::optional<PanelModel> model = read_panel_definition(input);

  QuietScreen screen;
  ToolkitCore toolkit(screen);
  zeq::NameBlock start;
  start.set_name("ZEQ     ");
  require(call(toolkit, zeq::toolkit_op::toolkit_start, start.bytes()) == result::ok, "the toolkit starts");
  // The toolkit may write into the definition's return slot, as into any block.
  std::vector<std::uint8_t> definition(input.begin(), input.end());
  std::int32_t loaded = call(toolkit, zeq::toolkit_op::load_panel, definition);
  require((loaded == result::ok) == model.has_value(), "load panel accepts what the reader accepts");
  require(loaded == result::ok || !toolkit.last_refusal().empty(), "a refused definition says why");
  if (!model) return 0;

  const PanelModel& panel = *model;
  require(panel.field_ids.size() == panel.fields.size(), "one id per field");
  for (std::size_t i = 0; i < panel.fields.size(); ++i) {
    require(panel.place_of(panel.field_ids[i]) == i + 1, "each id names its own field");
  }

  zeq::WindowBlock window_block;
  window_block.prepare(panel.name);
  require(call(toolkit, zeq::toolkit_op::open_window, window_block.bytes()) == result::ok,
          "the window of a loaded panel opens");
  Window* window = toolkit.current_window();
  require(window != nullptr, "the window opened is the current one");

  for (std::size_t place = 1; place <= panel.fields.size(); ++place) {
    const Field& field = panel.fields[place - 1];
    zeq::FieldBlock block;
    block.prepare_get(field.id, zeq::FieldBlock::list_capacity);
    std::int32_t got = call(toolkit, zeq::toolkit_op::get_field, block.bytes());
    bool fits = field.record.size() - field_layout::variable_offset <= zeq::FieldBlock::variable_room;
    require(got == (fits ? result::ok : result::over_capacity), "get field hands over every field that fits");
    if (!fits) continue;
    require(std::equal(field.record.begin() + 2, field.record.end(), block.bytes().begin() + 2),
            "get field hands over the field's record");
    require(call(toolkit, zeq::toolkit_op::set_field, block.bytes()) == result::ok,
            "a field handed back unchanged is taken");
    require(window->panel.fields[place - 1].record == field.record, "a field handed back unchanged stays the same");

    block.change_bitmap("CD_LOGO.bmp", "1/680");
    std::int32_t set = call(toolkit, zeq::toolkit_op::set_field, block.bytes());
    require(set == result::ok || set == result::bad_block || set == result::over_capacity,
            "set field takes or refuses a changed bitmap");
  }

  zeq::ConversationBlock conversation(panel.name, panel.field_ids,
                                      static_cast<std::size_t>(panel.field_data_length));
  conversation.reset();
  require(call(toolkit, zeq::toolkit_op::converse, conversation.bytes()) == result::ok,
          "a conversation with the open window runs");

  zeq::NullItem null_item;
  require(call(toolkit, zeq::toolkit_op::close_window, null_item.bytes()) == result::ok, "the window closes");
  call(toolkit, zeq::toolkit_op::toolkit_end, null_item.bytes());
  return 0;
}
