// The interface's own items: which windows are open, each panel's conversation block, the request
// blocks of the other operations, and the key that ended the last dialog.
#pragma once

#include <array>
#include <cstdint>

#include "ui/panels.h"
#include "ui/request_blocks.h"

namespace zeq {

struct UiState {
  std::array<char, 5> window_flags = {'0', '0', '0', '0', '0'};
  std::array<ConversationBlock, 5> conversations;
  NameBlock name_block;
  WindowBlock window_block;
  FieldBlock field_block;
  MessageBlock message_block;
  NullItem null_item;
  std::int16_t last_key = 0;

  UiState();
  ConversationBlock& conversation(Panel panel) { return conversations[index_of(panel)]; }
  char& window_flag(Panel panel) { return window_flags[index_of(panel)]; }
};

}  // namespace zeq
