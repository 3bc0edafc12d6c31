#include "platform/sp2/conversation.h"

#include "ui/key_codes.h"

namespace zeq::sp2 {

Conversation::Conversation(const PanelModel& panel, std::vector<char> states)
    : panel_(&panel), states_(std::move(states)) {
  states_.resize(panel.fields.size(), '\0');
}

const Field* Conversation::field(std::size_t place) const {
  if (place == 0 || place > panel_->fields.size()) return nullptr;
  return &panel_->fields[place - 1];
}

FieldState Conversation::state(std::size_t place) const {
  const Field* f = field(place);
  if (!f) return FieldState::unset;
  FieldState given = meaning_of<FieldState>(states_[place - 1]);
  return given == FieldState::unset ? meaning_of<FieldState>(f->state()) : given;
}

bool Conversation::visible(std::size_t place) const {
  return field(place) && state(place) != FieldState::hidden;
}

bool Conversation::choosable(std::size_t place) const {
  const Field* f = field(place);
  if (!f) return false;
  FieldState state_now = state(place);
  if (f->kind() == FieldKind::list) {
    return state_now == FieldState::list_field || state_now == FieldState::choosable;
  }
  return state_now == FieldState::choosable;
}

bool Conversation::focusable(std::size_t place) const { return visible(place) && choosable(place); }

std::size_t Conversation::first_focus() const {
  for (std::size_t place = 1; place <= panel_->fields.size(); ++place) {
    if (focusable(place)) return place;
  }
  return 0;
}

std::size_t Conversation::next_focus(std::size_t from, bool forward) const {
  std::size_t count = panel_->fields.size();
  if (count == 0) return 0;
  std::size_t place = from == 0 || from > count ? (forward ? count : 1) : from;
  for (std::size_t step = 0; step < count; ++step) {
    place = forward ? place % count + 1 : (place + count - 2) % count + 1;
    if (focusable(place)) return place;
  }
  return 0;
}

std::optional<ConversationEnd> Conversation::key_pressed(std::int16_t code, std::size_t focused_place) const {
  if (!panel_->is_exit_key(code)) return std::nullopt;
  ConversationEnd end{code, 0};
  if (code == key::enter && focusable(focused_place)) end.place = focused_place;
  return end;
}

std::optional<ConversationEnd> Conversation::clicked(std::size_t place) const {
  const Field* f = field(place);
  if (!f || f->kind() != FieldKind::picture || !focusable(place)) return std::nullopt;
  return ConversationEnd{f->key, place};
}

ConversationEnd Conversation::closed() const { return {key::close_code, 0}; }

std::optional<ConversationEnd> Conversation::selection_changed(std::size_t place, std::int16_t code) const {
  const Field* f = field(place);
  if (!f || f->kind() != FieldKind::list || !focusable(place)) return std::nullopt;
  return ConversationEnd{code, place};
}

}  // namespace zeq::sp2
