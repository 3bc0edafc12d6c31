#include "ui/ui_state.h"

namespace zeq {

namespace {

ConversationBlock conversation_for(Panel panel) {
  auto ids = panel_field_ids(panel);
  return ConversationBlock(panel_name(panel), ids, field_data_length(panel));
}

}  // namespace

UiState::UiState()
    : conversations{conversation_for(Panel::psetup), conversation_for(Panel::psetact),
                    conversation_for(Panel::psetrun), conversation_for(Panel::psetpai),
                    conversation_for(Panel::psetlng)} {}

}  // namespace zeq
