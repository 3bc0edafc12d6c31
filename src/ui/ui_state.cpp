/*
 * Builds one conversation block per panel; the constructor's list must follow the order of
 * index_of, because conversation() finds a block by that index.
 */
#include "ui/ui_state.h"

namespace zeq {

namespace {

ConversationBlock conversation_for(Panel panel) {
  auto ids = panel_field_ids(panel);
  return ConversationBlock(panel_name(panel), ids, field_data_length(panel));
}

}  // namespace

UiState::UiState()
    : conversations{conversation_for(Panel::installed_versions), conversation_for(Panel::component),
                    conversation_for(Panel::runtime_only), conversation_for(Panel::country),
                    conversation_for(Panel::language_runtime)} {}

}  // namespace zeq
