// The state code of a field: option code 1 of its definition, and the entry of the conversation
// block's state array that the installer may write before a conversation.
#pragma once

#include "core/stored_code.h"

namespace zeq {

enum class FieldState {
  unset,         // a zero byte or a blank: the definition's own state stands; written as zero
  choosable,     // "y"
  display_only,  // "g": shown, cannot be chosen
  hidden,        // "h": not shown; its key still ends the conversation
  list_field,    // "p": the versions list
  other,         // any other character: shown, cannot be chosen; never written
};
template <>
struct StoredCode<FieldState> {
  static constexpr CodeTable<FieldState, 6> table = {{{{FieldState::unset, '\0'},
                                                       {FieldState::unset, ' '},
                                                       {FieldState::choosable, 'y'},
                                                       {FieldState::display_only, 'g'},
                                                       {FieldState::hidden, 'h'},
                                                       {FieldState::list_field, 'p'}}},
                                                     FieldState::other};
};

}  // namespace zeq
