// The toolkit's operations over its request blocks, whatever draws the windows: the panels
// loaded by name, the open windows with the current one, the fields as get field and set field
// exchange them, and the conversation's inputs and answers. A Screen puts the windows on a
// display and runs the conversations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sp2/conversation.h"
#include "platform/sp2/message_request.h"
#include "platform/sp2/panel_model.h"
#include "ui/toolkit.h"

namespace zeq::sp2 {

// Results of the operations.
namespace result {
inline constexpr std::int32_t ok = 0;
inline constexpr std::int32_t unknown_operation = 1;
inline constexpr std::int32_t bad_block = 2;  // too short, or its parts do not hold together
inline constexpr std::int32_t bad_definition = 3;
inline constexpr std::int32_t unknown_panel = 4;
inline constexpr std::int32_t no_window = 5;
inline constexpr std::int32_t unknown_field = 6;
inline constexpr std::int32_t over_capacity = 7;
inline constexpr std::int32_t not_started = 8;  // before toolkit start or after toolkit end
inline constexpr std::int32_t system_failure = 9;
}  // namespace result

// One open window: its own copy of the panel (set field changes it) and what the user selected
// in its lists, by place.
struct Window {
  PanelModel panel;
  std::vector<std::optional<std::size_t>> selected_rows;
  void* native = nullptr;  // the screen's own handle
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual bool start() = 0;
  virtual bool create(Window& window) = 0;  // not yet shown
  virtual void show(Window& window) = 0;
  virtual void select(Window& window) = 0;
  virtual void destroy(Window& window) = 0;
  virtual void field_changed(Window& window, std::size_t place) = 0;
  // Runs until the conversation ends; keeps `window.selected_rows` up to date.
  virtual ConversationEnd converse(Window& window, const Conversation& conversation) = 0;
  // Nothing when the box could not be shown.
  virtual std::optional<MessageAnswer> message_box(const MessageRequest& request, Window* owner) = 0;
};

class ToolkitCore : public Toolkit {
 public:
  explicit ToolkitCore(Screen& screen) : screen_(screen) {}
  ~ToolkitCore() override;

  std::int32_t call(std::int16_t operation, std::span<std::uint8_t> block) override;

  Window* current_window() { return current_; }
  std::size_t open_windows() const { return windows_.size(); }
  // Why the last load panel was refused.
  const std::string& last_refusal() const { return refusal_; }

 private:
  std::int32_t load_panel(std::span<const std::uint8_t> block);
  std::int32_t open_window(std::span<const std::uint8_t> block);
  std::int32_t show_window();
  std::int32_t close_window();
  std::int32_t select_window(std::span<const std::uint8_t> block);
  std::int32_t end();
  std::int32_t get_field(std::span<std::uint8_t> block);
  std::int32_t set_field(std::span<std::uint8_t> block);
  std::int32_t converse(std::span<std::uint8_t> block);
  std::int32_t message_box(std::span<std::uint8_t> block);
  Window* find_window(std::string_view name);

  Screen& screen_;
  bool started_ = false;
  std::vector<PanelModel> panels_;
  std::vector<std::unique_ptr<Window>> windows_;  // in the order they were opened
  Window* current_ = nullptr;
  std::string refusal_;
};

// The selected row of each list goes into the conversation's field data, one row after the other
// in definition order; the rows in the field data select them before a conversation.
namespace field_data {
std::vector<std::optional<std::size_t>> selection_from(const PanelModel& panel, std::string_view data,
                                                       const std::vector<std::optional<std::size_t>>& before);
void write(const PanelModel& panel, const std::vector<std::optional<std::size_t>>& selection,
           std::span<char> data);
}  // namespace field_data

}  // namespace zeq::sp2
