// What ends a conversation with a panel, and how: the rules the window follows while the user acts.
//
// A field's state for one conversation is the code the installer wrote into the conversation
// block, or, where it wrote none, the field's own: "y" can be chosen, "g" is shown but not chosen,
// "h" is hidden (its key, when it is one of the panel's exit keys, still ends the conversation),
// "p" is a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/sp2/panel_model.h"

namespace zeq::sp2 {

struct ConversationEnd {
  std::int16_t key = 0;
  std::size_t place = 0;  // the field reported with the key, 0 for none
  bool operator==(const ConversationEnd&) const = default;
};

class Conversation {
 public:
  // `states` holds one code per place (a zero byte or blank: the field's own state).
  Conversation(const PanelModel& panel, std::vector<char> states);

  const PanelModel& panel() const { return *panel_; }
  FieldState state(std::size_t place) const;
  bool visible(std::size_t place) const;
  bool choosable(std::size_t place) const;
  // Choosable fields and lists take the keyboard focus.
  bool focusable(std::size_t place) const;
  // The first field, in definition order, that takes the focus; 0 when none does.
  std::size_t first_focus() const;
  // The next (or previous) field that takes the focus, going round; `from` when it is the only one.
  std::size_t next_focus(std::size_t from, bool forward) const;

  // A key that is one of the panel's exit keys ends the conversation; Enter reports the field
  // that has the focus with it. Any other key ends nothing.
  std::optional<ConversationEnd> key_pressed(std::int16_t code, std::size_t focused_place) const;
  // A click on a choosable field reports its key and the field.
  std::optional<ConversationEnd> clicked(std::size_t place) const;
  // The window closed from its frame.
  ConversationEnd closed() const;
  // A list's selection changed, with the key that moved it (0 for the mouse).
  std::optional<ConversationEnd> selection_changed(std::size_t place, std::int16_t key) const;

 private:
  const Field* field(std::size_t place) const;
  const PanelModel* panel_;
  std::vector<char> states_;
};

}  // namespace zeq::sp2
