// The toolkit reads the installer's own panel definitions as the installer's panel tables give them.
#include <gtest/gtest.h>

#include "platform/sp2/panel_reader.h"
#include "ui/key_codes.h"
#include "ui/panels.h"

namespace zeq::sp2 {
namespace {

// Compares the definitions with tables written out here, where names, keys and states each have
// one entry per field in definition order. An exit key need not belong to a field: 286 ends the
// language_runtime panel, though none of its fields has that key. Nor does a key make a field
// selectable: ICON-MOC and ICON-GUI of the country panel have 306 and 290 but the state 'g'.
TEST(Sp2InstallerPanels, EveryDefinitionIsReadWithItsKeysAndFields) {
  struct Case {
    Panel panel;
    std::vector<std::int16_t> exit_keys;
    std::vector<std::string> names;  // in definition order; the logo has none
    std::vector<std::int16_t> keys;
    // One character per field, so a missing or extra field also shows as a different length.
    std::string states;
  } cases[] = {
      {Panel::installed_versions,
       {13, 27, 317, 15, 3, 316},
       {"ICON-A", "ICON-LING", "ICON-PAIS", "DIR", "ICON-F2", "ICON-F3", "ICON-OK", "ICON-CAN", ""},
       {0, 0, 0, 0, 316, 317, 15, 3, 0},
       "gggpyyyyg"},
      {Panel::component,
       {13, 27, 315, 15, 3, 317, 281, 286, 275},
       {"ICON-A", "ICON-POS", "ICON-APL", "ICON-RUN", "ICON-SAI", ""},
       {0, 281, 286, 275, 317, 0},
       "gyyyyg"},
      {Panel::country,
       {13, 27, 315, 15, 3, 317, 281, 286, 306, 290},
       {"ICON-A", "ICON-B", "ICON-C", "ICON-POR", "ICON-ANG", "ICON-MOC", "ICON-GUI", "ICON-SAI", ""},
       {0, 0, 0, 281, 286, 306, 290, 317, 0},
       "gggyyggyg"},
      {Panel::language_runtime,
       {13, 27, 315, 15, 3, 317, 306, 275, 286},
       {"ICON-A", "ICON-B", "ICON-VER", "ICON-PAIS", "ICON-C", "ICON-MF", "ICON-RM", "ICON-SAI", ""},
       {0, 0, 0, 0, 0, 306, 275, 317, 0},
       "gggggyyyg"},
      {Panel::runtime_only,
       {13, 27, 315, 15, 3, 317, 306, 275},
       {"ICON-A", "ICON-B", "ICON-C", "ICON-MF", "ICON-RM", "ICON-SAI", ""},
       {0, 0, 0, 306, 275, 317, 0},
       "gggyyyg"},
  };
  for (const Case& c : cases) {
    std::string why;
    auto panel = read_panel_definition(panel_definition(c.panel), &why);
    // The lines below dereference the panel, so a failed read ends the test here, with the
    // reader's reason in the message.
    ASSERT_TRUE(panel) << panel_name(c.panel) << ": " << why;
    EXPECT_EQ(panel->name, panel_name(c.panel));
    EXPECT_EQ(panel->title, "ZEQ-Software (Setup)");
    EXPECT_EQ(panel->exit_keys, c.exit_keys) << panel->name;
    EXPECT_EQ(panel->field_data_length, static_cast<std::int16_t>(field_data_length(c.panel)));
    // Copied into a vector of the same type as the panel's list, so that the comparison covers the
    // order as well as the ids.
    auto ids = panel_field_ids(c.panel);
    EXPECT_EQ(panel->field_ids, std::vector<std::int16_t>(ids.begin(), ids.end())) << panel->name;
    std::vector<std::string> names;
    std::vector<std::int16_t> keys;
    std::string states;
    for (const Field& field : panel->fields) {
      names.push_back(field.short_name());
      keys.push_back(field.key);
      states.push_back(field.state());
    }
    EXPECT_EQ(names, c.names) << panel->name;
    EXPECT_EQ(keys, c.keys) << panel->name;
    EXPECT_EQ(states, c.states) << panel->name;
    EXPECT_EQ(panel->fonts.size(), 34u);
    EXPECT_EQ(panel->colours.size(), 32u);
    // The lookup has to succeed before the face is read through its result.
    ASSERT_TRUE(panel->font(4));
    EXPECT_EQ(panel->font(4)->face, "Courier New");
  }
}

}  // namespace
}  // namespace zeq::sp2
