/*
 * Feeds keys, clicks and list selections to a Conversation built from a panel read out of
 * definition bytes, and compares the end it reports: a key code and the place of the field
 * concerned. An empty optional means that the conversation goes on. Places count from 1 in
 * definition order, and 0 stands for no field. The vector of states holds one character for each
 * field and is what makes fields of the same panel clickable, display-only or hidden from one test
 * to the next.
 */
#include "platform/sp2/conversation.h"

#include <gtest/gtest.h>

#include "platform/sp2/panel_reader.h"
#include "sp2_test_panels.h"
#include "ui/key_codes.h"

namespace zeq::sp2 {
namespace {

PanelModel load(const testing::PanelSpec& spec) { return *read_panel_definition(testing::build_definition(spec)); }

// PSETACT places: 1 ICON-A (g), 2 ICON-POS, 3 ICON-APL, 4 ICON-RUN, 5 ICON-SAI, 6 the logo (g).
TEST(Sp2Conversation, KeysOfTheComponentWindow) {
  PanelModel panel = load(testing::psetact());
  // A zero state leaves the field with the state from its definition, so the places 2 to 5 stay
  // 'y' and can take the focus.
  Conversation conversation(panel, std::vector<char>(6, '\0'));
  struct Case {
    std::int16_t key;
    std::size_t focused;
    std::optional<ConversationEnd> end;
  } cases[] = {
      {key::alt_p, 2, ConversationEnd{key::alt_p, 0}},
      {key::alt_a, 0, ConversationEnd{key::alt_a, 0}},
      {key::alt_r, 0, ConversationEnd{key::alt_r, 0}},
      {key::f1, 0, ConversationEnd{key::f1, 0}},
      {key::f3, 3, ConversationEnd{key::f3, 0}},
      {key::esc, 2, ConversationEnd{key::esc, 0}},
      {key::ctrl_c, 0, ConversationEnd{key::ctrl_c, 0}},
      {key::ctrl_o, 0, ConversationEnd{key::ctrl_o, 0}},
      // Enter reports the icon that has the focus.
      {key::enter, 3, ConversationEnd{key::enter, 3}},
      {key::enter, 0, ConversationEnd{key::enter, 0}},
      {key::enter, 1, ConversationEnd{key::enter, 0}},  // a display-only field has no focus to report
      // Not among PSETACT's exit keys: nothing happens.
      {key::f2, 2, std::nullopt},
      {key::alt_m, 0, std::nullopt},
      {key::alt_g, 0, std::nullopt},
      {key::down, 2, std::nullopt},
      {key::tab, 2, std::nullopt},
  };
  // One conversation answers all the cases, so an end it has returned must not keep it from
  // judging the next key.
  for (const Case& c : cases) EXPECT_EQ(conversation.key_pressed(c.key, c.focused), c.end) << c.key;
  EXPECT_EQ(conversation.closed(), (ConversationEnd{key::close_code, 0}));
}

TEST(Sp2Conversation, ClicksAndFocusFollowTheStates) {
  PanelModel panel = load(testing::psetact());
  // ICON-APL display only and ICON-RUN hidden for this conversation.
  Conversation conversation(panel, {0, 0, 'g', 'h', 0, 0});
  // A click reports the key of the field together with its place, whereas the same key typed
  // reports place 0.
  EXPECT_EQ(conversation.clicked(2), (ConversationEnd{key::alt_p, 2}));
  EXPECT_EQ(conversation.clicked(5), (ConversationEnd{key::f3, 5}));
  EXPECT_EQ(conversation.clicked(1), std::nullopt);  // the heading picture
  EXPECT_EQ(conversation.clicked(3), std::nullopt);
  EXPECT_EQ(conversation.clicked(4), std::nullopt);
  EXPECT_EQ(conversation.clicked(6), std::nullopt);  // the logo
  EXPECT_TRUE(conversation.visible(3));
  EXPECT_FALSE(conversation.visible(4));
  // The hidden icon's key still ends the conversation.
  EXPECT_EQ(conversation.key_pressed(key::alt_r, 0), (ConversationEnd{key::alt_r, 0}));
  EXPECT_EQ(conversation.key_pressed(key::alt_a, 0), (ConversationEnd{key::alt_a, 0}));

  // With 3 display-only and 4 hidden, just 2 and 5 can hold the focus. Moving on from either end
  // wraps round to the other.
  EXPECT_EQ(conversation.first_focus(), 2u);
  EXPECT_EQ(conversation.next_focus(2, true), 5u);
  EXPECT_EQ(conversation.next_focus(5, true), 2u);
  EXPECT_EQ(conversation.next_focus(2, false), 5u);
}

// PSETUP places: 1-3 pictures, 4 DIR, 5 ICON-F2, 6 ICON-F3, 7 ICON-OK, 8 ICON-CAN, 9 the logo.
TEST(Sp2Conversation, TheVersionsListWithItsHiddenButton) {
  PanelModel panel = load(testing::psetup());
  std::vector<char> states(9, '\0');
  // The vector counts from 0 and places from 1, so index 4 hides place 5, ICON-F2.
  states[4] = 'h';
  Conversation conversation(panel, states);
  EXPECT_FALSE(conversation.visible(5));
  EXPECT_EQ(conversation.clicked(5), std::nullopt);
  EXPECT_EQ(conversation.key_pressed(key::f2, 4), (ConversationEnd{key::f2, 0}));
  EXPECT_EQ(conversation.key_pressed(key::f1, 4), std::nullopt);
  EXPECT_EQ(conversation.clicked(7), (ConversationEnd{key::ctrl_o, 7}));
  EXPECT_EQ(conversation.clicked(8), (ConversationEnd{key::ctrl_c, 8}));
  EXPECT_EQ(conversation.clicked(4), std::nullopt);  // a list is chosen by its selection
  EXPECT_EQ(conversation.first_focus(), 4u);
  // The step from the list passes over the hidden place 5.
  EXPECT_EQ(conversation.next_focus(4, true), 6u);
  EXPECT_EQ(conversation.key_pressed(key::enter, 4), (ConversationEnd{key::enter, 4}));
  // A selection ends the conversation with whatever code it is given, even key::down or 0, which
  // are not exit keys of PSETUP. Place 6 is a picture and has no selection to change.
  EXPECT_EQ(conversation.selection_changed(4, key::down), (ConversationEnd{key::down, 4}));
  EXPECT_EQ(conversation.selection_changed(4, 0), (ConversationEnd{0, 4}));
  EXPECT_EQ(conversation.selection_changed(6, 0), std::nullopt);
}

TEST(Sp2Conversation, AWindowWithNothingToChoose) {
  PanelModel panel = load(testing::psetact());
  // With each field display-only, the focus is 0, and Enter still ends the conversation but names
  // no field.
  Conversation conversation(panel, std::vector<char>(6, 'g'));
  EXPECT_EQ(conversation.first_focus(), 0u);
  EXPECT_EQ(conversation.next_focus(0, true), 0u);
  EXPECT_EQ(conversation.key_pressed(key::enter, 0), (ConversationEnd{key::enter, 0}));
}

}  // namespace
}  // namespace zeq::sp2
