#include "platform/sp2/toolkit_core.h"

#include <algorithm>

#include "core/little_endian.h"
#include "platform/sp2/field_block.h"
#include "platform/sp2/panel_reader.h"
#include "ui/key_codes.h"

namespace zeq::sp2 {

namespace {

// Conversation block: return slot, lengths (20), numeric part (40, the key code first), text part
// (122: panel name 8, field name 30), two items (6 and 2), field data (D), array A (N), state
// array (N); then the panel's field-id list at the next even offset.
namespace conversation_layout {
constexpr std::size_t lengths_offset = 2;
constexpr std::size_t key_code_offset = 22;
constexpr std::size_t panel_name_offset = 62;
constexpr std::size_t field_name_offset = 70;
constexpr std::size_t field_name_width = 30;
constexpr std::size_t field_data_offset = 192;
}  // namespace conversation_layout

constexpr std::size_t window_block_panel_name = 58;
constexpr std::size_t name_block_name = 2;

std::string_view name_at(std::span<const std::uint8_t> block, std::size_t offset) {
  return panel_key(std::string_view(reinterpret_cast<const char*>(block.data()) + offset, 8));
}

// A conversation with nothing on screen ends as a window closed from its frame does: otherwise a
// caller that converses until a key ends it would converse for ever with nothing to show.
void answer_closed(std::span<std::uint8_t> block) {
  namespace C = conversation_layout;
  if (block.size() < C::field_name_offset + C::field_name_width) return;
  le::store16(block.subspan(C::key_code_offset, 2), key::close_code);
  std::fill_n(block.begin() + C::field_name_offset, C::field_name_width, std::uint8_t{' '});
}

std::vector<std::size_t> list_places(const PanelModel& panel) {
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < panel.fields.size(); ++i) {
    if (panel.fields[i].kind() == FieldKind::list && panel.fields[i].row_length > 0) places.push_back(i + 1);
  }
  return places;
}

}  // namespace

namespace field_data {

std::vector<std::optional<std::size_t>> selection_from(const PanelModel& panel, std::string_view data,
                                                       const std::vector<std::optional<std::size_t>>& before) {
  std::vector<std::optional<std::size_t>> selection(panel.fields.size());
  std::size_t at = 0;
  for (std::size_t place : list_places(panel)) {
    const Field& list = panel.fields[place - 1];
    auto length = static_cast<std::size_t>(list.row_length);
    if (at + length > data.size()) break;
    std::string_view wanted = data.substr(at, length);
    at += length;
    std::vector<std::string> rows = list.rows();
    // The row selected last stays selected when it is the one asked for (rows can repeat).
    std::optional<std::size_t> kept = place - 1 < before.size() ? before[place - 1] : std::nullopt;
    if (kept && *kept < rows.size() && rows[*kept] == wanted) {
      selection[place - 1] = kept;
      continue;
    }
    auto found = std::find(rows.begin(), rows.end(), wanted);
    if (found != rows.end()) selection[place - 1] = static_cast<std::size_t>(found - rows.begin());
  }
  return selection;
}

void write(const PanelModel& panel, const std::vector<std::optional<std::size_t>>& selection,
           std::span<char> data) {
  std::size_t at = 0;
  for (std::size_t place : list_places(panel)) {
    const Field& list = panel.fields[place - 1];
    auto length = static_cast<std::size_t>(list.row_length);
    if (at >= data.size()) break;
    std::vector<std::string> rows = list.rows();
    // No selection reads as a row past the end.
    std::size_t row = rows.size();
    if (place - 1 < selection.size() && selection[place - 1].has_value()) row = *selection[place - 1];
    if (row < rows.size()) {
      std::size_t n = std::min(length, data.size() - at);
      std::copy_n(rows[row].begin(), n, data.begin() + static_cast<std::ptrdiff_t>(at));
    }
    at += length;
  }
}

}  // namespace field_data

ToolkitCore::~ToolkitCore() {
  while (!windows_.empty()) {
    screen_.destroy(*windows_.back());
    windows_.pop_back();
  }
}

std::int32_t ToolkitCore::call(std::int16_t operation, std::span<std::uint8_t> block) {
  if (operation == toolkit_op::message_box) return message_box(block);
  if (operation == toolkit_op::toolkit_start) {
    if (!started_ && !screen_.start()) return result::system_failure;
    started_ = true;
    return result::ok;
  }
  if (!started_) {
    if (operation == toolkit_op::converse) answer_closed(block);
    return result::not_started;
  }
  switch (operation) {
    case toolkit_op::load_panel: return load_panel(block);
    case toolkit_op::open_window: return open_window(block);
    case toolkit_op::show_window: return show_window();
    case toolkit_op::converse: return converse(block);
    case toolkit_op::get_field: return get_field(block);
    case toolkit_op::set_field: return set_field(block);
    case toolkit_op::close_window: return close_window();
    case toolkit_op::select_window: return select_window(block);
    case toolkit_op::toolkit_end: return end();
    default: return result::unknown_operation;
  }
}

std::int32_t ToolkitCore::load_panel(std::span<const std::uint8_t> block) {
  refusal_.clear();
  auto panel = read_panel_definition(block, &refusal_);
  if (!panel) return result::bad_definition;
  std::string_view key = panel_key(panel->name);
  auto same = std::find_if(panels_.begin(), panels_.end(),
                           [&](const PanelModel& p) { return panel_key(p.name) == key; });
  if (same != panels_.end()) {
    *same = std::move(*panel);
  } else {
    panels_.push_back(std::move(*panel));
  }
  return result::ok;
}

std::int32_t ToolkitCore::open_window(std::span<const std::uint8_t> block) {
  if (block.size() < window_block_panel_name + 8) return result::bad_block;
  std::string_view key = name_at(block, window_block_panel_name);
  auto panel = std::find_if(panels_.begin(), panels_.end(),
                            [&](const PanelModel& p) { return panel_key(p.name) == key; });
  if (panel == panels_.end()) return result::unknown_panel;
  auto window = std::make_unique<Window>();
  window->panel = *panel;
  window->selected_rows.resize(window->panel.fields.size());
  if (!screen_.create(*window)) return result::system_failure;
  windows_.push_back(std::move(window));
  current_ = windows_.back().get();
  return result::ok;
}

std::int32_t ToolkitCore::show_window() {
  if (!current_) return result::no_window;
  screen_.show(*current_);
  return result::ok;
}

std::int32_t ToolkitCore::close_window() {
  if (!current_) return result::no_window;
  screen_.destroy(*current_);
  std::erase_if(windows_, [&](const std::unique_ptr<Window>& w) { return w.get() == current_; });
  current_ = windows_.empty() ? nullptr : windows_.back().get();
  return result::ok;
}

Window* ToolkitCore::find_window(std::string_view name) {
  if (current_ && panel_key(current_->panel.name) == name) return current_;
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (panel_key((*it)->panel.name) == name) return it->get();
  }
  return nullptr;
}

std::int32_t ToolkitCore::select_window(std::span<const std::uint8_t> block) {
  if (block.size() < name_block_name + 8) return result::bad_block;
  Window* window = find_window(name_at(block, name_block_name));
  if (!window) return result::no_window;
  current_ = window;
  screen_.select(*window);
  return result::ok;
}

std::int32_t ToolkitCore::end() {
  while (!windows_.empty()) {
    screen_.destroy(*windows_.back());
    windows_.pop_back();
  }
  current_ = nullptr;
  panels_.clear();
  started_ = false;
  return result::ok;
}

std::int32_t ToolkitCore::get_field(std::span<std::uint8_t> block) {
  auto id = requested_field_id(block);
  if (!id) return result::bad_block;
  if (!current_) return result::no_window;
  std::size_t place = current_->panel.place_of(*id);
  if (place == 0) return result::unknown_field;
  switch (fill_field_block(current_->panel.fields[place - 1], block)) {
    case FieldTransfer::done: return result::ok;
    case FieldTransfer::over_capacity: return result::over_capacity;
    case FieldTransfer::block_too_short:
    case FieldTransfer::malformed: break;
  }
  return result::bad_block;
}

std::int32_t ToolkitCore::set_field(std::span<std::uint8_t> block) {
  if (!current_) return result::no_window;
  FieldTransfer why = FieldTransfer::done;
  auto field = field_from_block(block, &why);
  if (!field) return why == FieldTransfer::over_capacity ? result::over_capacity : result::bad_block;
  std::size_t place = current_->panel.place_of(field->id);
  if (place == 0) return result::unknown_field;
  current_->panel.fields[place - 1] = std::move(*field);
  current_->selected_rows[place - 1].reset();
  screen_.field_changed(*current_, place);
  return result::ok;
}

std::int32_t ToolkitCore::converse(std::span<std::uint8_t> block) {
  namespace C = conversation_layout;
  if (block.size() < C::field_data_offset) return result::bad_block;
  auto lengths = [&](std::size_t member) { return le::load16(block.subspan(C::lengths_offset + 2 * member, 2)); };
  if (lengths(0) != 20 || lengths(1) != 40 || lengths(2) != 122 || lengths(3) != 6 || lengths(4) != 2) {
    return result::bad_block;
  }
  std::int16_t data_length = lengths(5);
  std::int16_t fields = lengths(6);
  if (data_length < 0 || fields < 0 || lengths(7) != fields) return result::bad_block;
  auto d = static_cast<std::size_t>(data_length);
  auto n = static_cast<std::size_t>(fields);
  std::size_t states_offset = C::field_data_offset + d + n;
  std::size_t id_list_offset = (states_offset + n + 1) / 2 * 2;
  if (block.size() < id_list_offset + 2 * n) return result::bad_block;

  Window* window = find_window(name_at(block, C::panel_name_offset));
  if (!window) {
    answer_closed(block);  // never made, or closed since
    return result::no_window;
  }
  const PanelModel& panel = window->panel;

  std::vector<char> states(panel.fields.size(), '\0');
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t place = panel.place_of(le::load16(block.subspan(id_list_offset + 2 * i, 2)));
    if (place == 0) return result::bad_block;
    states[place - 1] = static_cast<char>(block[states_offset + i]);
  }
  std::span<char> data(reinterpret_cast<char*>(block.data()) + C::field_data_offset, d);
  window->selected_rows =
      field_data::selection_from(panel, std::string_view(data.data(), data.size()), window->selected_rows);

  Conversation conversation(panel, std::move(states));
  ConversationEnd end = screen_.converse(*window, conversation);

  le::store16(block.subspan(C::key_code_offset, 2), end.key);
  std::string name = end.place > 0 && end.place <= panel.fields.size() ? panel.fields[end.place - 1].short_name() : "";
  name.resize(C::field_name_width, ' ');
  std::copy(name.begin(), name.end(), block.begin() + C::field_name_offset);
  field_data::write(panel, window->selected_rows, data);
  return result::ok;
}

std::int32_t ToolkitCore::message_box(std::span<std::uint8_t> block) {
  auto request = read_message_request(block);
  if (!request) return result::bad_block;
  auto answer = screen_.message_box(*request, current_);
  write_message_reply(block, answer.value_or(MessageAnswer::none));
  return answer ? result::ok : result::system_failure;
}

}  // namespace zeq::sp2
