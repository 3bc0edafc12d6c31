// The state code of a field: option code 1 of its definition, and the entry of the conversation
// block's state array that the installer may write before a conversation.
#pragma once

namespace zeq {

enum class FieldState {
  unset,         // a zero byte or a blank: the definition's own state stands
  choosable,     // "y"
  display_only,  // "g": shown, cannot be chosen
  hidden,        // "h": not shown; its key still ends the conversation
  list_field,    // "p": the versions list
  other,         // any other character: shown, cannot be chosen
};

constexpr FieldState field_state_of(char code) {
  switch (code) {
    case '\0':
    case ' ': return FieldState::unset;
    case 'y': return FieldState::choosable;
    case 'g': return FieldState::display_only;
    case 'h': return FieldState::hidden;
    case 'p': return FieldState::list_field;
    default: return FieldState::other;
  }
}

// Neither unset nor other is ever written: they stand for what is found, not for a choice.
constexpr char flag_of(FieldState state) {
  switch (state) {
    case FieldState::choosable: return 'y';
    case FieldState::display_only: return 'g';
    case FieldState::hidden: return 'h';
    case FieldState::list_field: return 'p';
    case FieldState::unset:
    case FieldState::other: break;
  }
  return '\0';
}

}  // namespace zeq
