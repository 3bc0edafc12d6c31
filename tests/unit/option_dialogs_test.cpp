#include "ui/option_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/panel_fields.h"
#include "support/texts.h"
#include "ui/key_codes.h"

namespace zeq {
namespace {

using testing::FieldRecordSpec;
using testing::ScriptedToolkit;

// A run with one of the wizard's windows open for its dialog.
class DialogRun {
 public:
  // The window as the wizard leaves it for the dialog: open, current and freshly reset, with
  // these field records answering get field.
  void open(Panel panel, const std::vector<FieldRecordSpec>& fields = {}) {
    run.ui.conversation(panel).reset();
    std::string name(panel_name(panel));
    scripted.current_window = name;
    if (!fields.empty()) scripted.panels[name] = testing::definition_with_fields(name, fields);
  }

  // The toolkit's calls; the values set field wrote are looked at in the blocks.
  std::vector<std::string> calls() const {
    return testing::without_values(testing::lines_of(h.journal, {"toolkit "}));
  }

  testing::Harness h;
  ScriptedToolkit& scripted = h.toolkit;
  Run& run = *h.run;
};

enum class Dialog { component, runtime, country, language };

// What each dialog writes, blank items shown empty: "pos"; "mf/co@" (runtime, archive type);
// "portugal/0" (country folder, digit); "mf/in@" (runtime, archive type).
std::string written(Dialog dialog, const InstallChoices& c) {
  auto t = [](auto& item) { return std::string(item.trimmed()); };
  switch (dialog) {
    case Dialog::component: return t(c.component);
    case Dialog::runtime:
    case Dialog::language: return t(c.runtime) + "/" + t(c.archive_type);
    case Dialog::country: return t(c.country_folder) + "/" + t(c.country_digit);
  }
  return {};
}

// The choices as the wizard hands them to each dialog, after an earlier pass that chose Angola
// and "rm" (country_digit and archive_type survive the clearing of the component window).
void prepare(Dialog dialog, DialogRun& d) {
  InstallChoices& c = d.run.choices;
  c.country_digit.assign("1");
  c.archive_type.assign("co@");
  switch (dialog) {
    case Dialog::component:
      d.open(Panel::component);
      break;
    case Dialog::runtime:
      c.component.assign("run");
      d.open(Panel::runtime_only);
      break;
    case Dialog::country:
      // Back from the language window: what the country window chose before is still there.
      c.component.assign("apl");
      c.country_folder.assign("angola");
      c.version.assign("640");
      d.open(Panel::country);
      break;
    case Dialog::language:
      c.component.assign("apl");
      c.country_folder.assign("portugal");
      c.country_digit.assign("0");
      c.version.assign("640");
      d.open(Panel::language_runtime);
      break;
  }
}

void run_dialog(Dialog dialog, Run& run) {
  switch (dialog) {
    case Dialog::component: return run_component_dialog(run);
    case Dialog::runtime: return run_runtime_dialog(run);
    case Dialog::country: return run_country_dialog(run);
    case Dialog::language: return run_language_dialog(run);
  }
}

Panel panel_of(Dialog dialog) {
  switch (dialog) {
    case Dialog::component: return Panel::component;
    case Dialog::runtime: return Panel::runtime_only;
    case Dialog::country: return Panel::country;
    case Dialog::language: return Panel::language_runtime;
  }
  return Panel::installed_versions;
}

struct ChoiceCase {
  Dialog dialog;
  std::string field;  // as the conversation reports it
  std::int16_t key_code;
  std::string written;
  std::int16_t last_key;
};

std::ostream& operator<<(std::ostream& out, const ChoiceCase& c) {
  constexpr const char* names[] = {"component", "runtime", "country", "language"};
  return out << names[static_cast<int>(c.dialog)] << " dialog, '" << c.field << "' with key " << c.key_code;
}

class OptionDialogChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(OptionDialogChoice, TakesTheIconsNamedOrKeyedInTableOrder) {
  const ChoiceCase& c = GetParam();
  DialogRun d;
  prepare(c.dialog, d);
  d.scripted.script({ScriptedToolkit::key(c.key_code, c.field)});
  run_dialog(c.dialog, d.run);
  EXPECT_EQ(written(c.dialog, d.run.choices), c.written);
  EXPECT_EQ(d.run.ui.last_key, c.last_key);
  EXPECT_EQ(d.run.ui.conversation(panel_of(c.dialog)).key_code(), c.last_key);
}

using key::alt_a, key::alt_g, key::alt_m, key::alt_p, key::alt_r, key::enter, key::esc, key::f3;
constexpr Dialog component = Dialog::component, runtime = Dialog::runtime, country = Dialog::country,
                 language = Dialog::language;

INSTANTIATE_TEST_SUITE_P(
    Component, OptionDialogChoice,
    ::testing::Values(ChoiceCase{component, "ICON-POS", enter, "pos", enter},
                      ChoiceCase{component, "", alt_p, "pos", alt_p},
                      ChoiceCase{component, "ICON-APL", enter, "apl", enter},
                      ChoiceCase{component, "", alt_a, "apl", alt_a},
                      ChoiceCase{component, "ICON-RUN", enter, "run", enter},
                      ChoiceCase{component, "", alt_r, "run", alt_r},
                      // Both tests hold: the later one in the table wins.
                      ChoiceCase{component, "ICON-POS", alt_a, "apl", alt_a},
                      // ICON-SAI is tested last here, so the key's component is taken first.
                      ChoiceCase{component, "ICON-SAI", enter, "", f3},
                      ChoiceCase{component, "ICON-SAI", alt_p, "pos", f3},
                      // The name is compared over all 30 characters, exactly.
                      ChoiceCase{component, "ICON-POSX", enter, "", enter},
                      ChoiceCase{component, "ICON-PO", enter, "", enter},
                      ChoiceCase{component, "icon-pos", enter, "", enter},
                      // The logo and the title have no key and no name that counts.
                      ChoiceCase{component, "ICON-A", enter, "", enter},
                      ChoiceCase{component, "", esc, "", esc},
                      ChoiceCase{component, "", key::f1, "", key::f1},
                      ChoiceCase{component, "", key::ctrl_o, "", key::ctrl_o},
                      ChoiceCase{component, "", key::ctrl_c, "", key::ctrl_c},
                      ChoiceCase{component, "", f3, "", f3},
                      ChoiceCase{component, "", key::close_code, "", key::close_code}));

INSTANTIATE_TEST_SUITE_P(
    Runtime, OptionDialogChoice,
    ::testing::Values(ChoiceCase{runtime, "ICON-MF", enter, "mf/co@", enter},
                      ChoiceCase{runtime, "", alt_m, "mf/co@", alt_m},
                      ChoiceCase{runtime, "ICON-RM", enter, "rm/co@", enter},
                      ChoiceCase{runtime, "", alt_r, "rm/co@", alt_r},
                      ChoiceCase{runtime, "ICON-MF", alt_r, "rm/co@", alt_r},
                      // ICON-SAI comes first here: its F3 hides the key from the tests after it.
                      ChoiceCase{runtime, "ICON-SAI", alt_m, "/co@", f3},
                      ChoiceCase{runtime, "", alt_p, "/co@", alt_p},
                      ChoiceCase{runtime, "", enter, "/co@", enter},
                      ChoiceCase{runtime, "", esc, "/co@", esc}));

INSTANTIATE_TEST_SUITE_P(
    Country, OptionDialogChoice,
    ::testing::Values(ChoiceCase{country, "ICON-POR", enter, "portugal/0", enter},
                      ChoiceCase{country, "", alt_p, "portugal/0", alt_p},
                      ChoiceCase{country, "ICON-ANG", enter, "angola/1", enter},
                      ChoiceCase{country, "", alt_a, "angola/1", alt_a},
                      // Display only in the window, but their keys choose them.
                      ChoiceCase{country, "", alt_m, "mocambiq/2", alt_m},
                      ChoiceCase{country, "", alt_g, "guine/3", alt_g},
                      ChoiceCase{country, "ICON-MOC", enter, "mocambiq/2", enter},
                      ChoiceCase{country, "ICON-GUI", enter, "guine/3", enter},
                      ChoiceCase{country, "ICON-SAI", alt_g, "guine/3", f3},
                      // No choice: the country is cleared, its digit is left from before.
                      ChoiceCase{country, "", enter, "/1", enter},
                      ChoiceCase{country, "", alt_r, "/1", alt_r},
                      ChoiceCase{country, "", esc, "/1", esc}));

INSTANTIATE_TEST_SUITE_P(
    Language, OptionDialogChoice,
    ::testing::Values(ChoiceCase{language, "ICON-MF", enter, "mf/in@", enter},
                      ChoiceCase{language, "", alt_m, "mf/in@", alt_m},
                      ChoiceCase{language, "ICON-RM", enter, "rm/co@", enter},
                      ChoiceCase{language, "", alt_r, "rm/co@", alt_r},
                      ChoiceCase{language, "ICON-RM", alt_m, "rm/co@", alt_m},
                      ChoiceCase{language, "ICON-SAI", alt_m, "mf/in@", f3},
                      // Alt+A ends this window's conversation though no icon carries it.
                      ChoiceCase{language, "", alt_a, "/co@", alt_a},
                      ChoiceCase{language, "", key::f1, "/co@", key::f1}));

TEST(OptionDialogs, ComponentAndRuntimeConverseWithTheBlockAsReset) {
  for (Dialog dialog : {component, runtime}) {
    DialogRun d;
    prepare(dialog, d);
    const std::vector<std::uint8_t> as_reset(d.run.ui.conversation(panel_of(dialog)).bytes().begin(),
                                             d.run.ui.conversation(panel_of(dialog)).bytes().end());
    d.scripted.script({ScriptedToolkit::key(enter)});
    run_dialog(dialog, d.run);
    EXPECT_EQ(d.calls(), (std::vector<std::string>{"toolkit converse " + std::string(trim_blanks(panel_name(panel_of(dialog))))}));
    EXPECT_EQ(d.scripted.conversation_blocks.at(0), as_reset);
  }
}

// The value item a bitmap change leaves: the picture's value, then blanks to the end of the
// variable part.
std::string picture_part(std::string_view bitmap, std::string_view tag) {
  return testing::padded(testing::picture_value(bitmap, tag), FieldBlock::variable_room);
}

std::string variable_part(const std::vector<std::uint8_t>& block) {
  return std::string(reinterpret_cast<const char*>(block.data()) + FieldBlock::variable_offset,
                     FieldBlock::variable_room);
}

// What get field answers for a picture: the field's record as the panel defines it.
FieldRecordSpec picture_field(std::int16_t id, std::string name, std::string value) {
  return {id, std::move(name), "", std::move(value), "", 3};
}

// Get field is asked for the id with capacity 2000 and nothing else; set field gets the block
// as get field returned it, item lengths included, with only the variable part rewritten.
void expect_picture_change(const DialogRun& d, std::size_t change, const FieldRecordSpec& field,
                           const std::string& value) {
  SCOPED_TRACE(field.name);
  const std::vector<std::uint8_t>& asked = d.scripted.get_field_blocks.at(change);
  EXPECT_EQ(le::load16(std::span<const std::uint8_t>(asked).subspan(FieldBlock::field_id_offset, 2)), field.id);
  EXPECT_EQ(le::load16(std::span<const std::uint8_t>(asked).subspan(FieldBlock::capacity_offset, 2)), 2000);
  for (int item = 0; item < 9; ++item) {
    EXPECT_EQ(le::load16(std::span<const std::uint8_t>(asked).subspan(FieldBlock::item_lengths_offset + 2 * item, 2)), 0);
  }
  EXPECT_EQ(std::count(asked.begin() + FieldBlock::field_id_offset + 2, asked.end(), 0),
            static_cast<std::ptrdiff_t>(asked.size() - FieldBlock::field_id_offset - 2));
  const std::vector<std::uint8_t>& set = d.scripted.set_field_blocks.at(change);
  const std::vector<std::uint8_t> record = testing::field_record(field);
  EXPECT_EQ(std::vector<std::uint8_t>(set.begin() + 2, set.begin() + FieldBlock::variable_offset),
            std::vector<std::uint8_t>(record.begin() + 2, record.begin() + FieldBlock::variable_offset));
  EXPECT_EQ(variable_part(set), value);
}

struct CountryPictureCase {
  std::string component, bitmap;
};

TEST(OptionDialogs, CountryWindowMarksTwoCountriesDisplayOnlyClearsAndShowsTheComponent) {
  for (const CountryPictureCase& c : {CountryPictureCase{"pos", "CDOPC_PO.bmp"}, CountryPictureCase{"apl", "CDOPC_AP.bmp"}}) {
    SCOPED_TRACE(c.component);
    DialogRun d;
    const FieldRecordSpec icon_b = picture_field(7, "ICON-B", "        CDOPC_AP.bmp1/160");
    d.open(Panel::country, {icon_b});
    InstallChoices& choices = d.run.choices;
    testing::assign(choices, {c.component, "rm", "angola", "1", "640", "co@", "cd_ang.bmp", "cd_rm.bmp"});
    d.scripted.script({ScriptedToolkit::key(enter)});
    run_country_dialog(d.run);

    EXPECT_EQ(d.calls(), (std::vector<std::string>{"toolkit get field 7", "toolkit set field 7", "toolkit converse PSETPAI"}));
    expect_picture_change(d, 0, icon_b, picture_part(c.bitmap, "1/160"));
    const ConversationBlock& block = d.run.ui.conversation(Panel::country);
    EXPECT_EQ(block.field_id_at(6), 4);  // ICON-MOC
    EXPECT_EQ(block.field_id_at(7), 5);  // ICON-GUI
    const std::vector<std::uint8_t>& handed = d.scripted.conversation_blocks.at(0);
    const std::size_t states = ConversationBlock::field_data_offset + 0 + 9;
    EXPECT_EQ(std::string(handed.begin() + states, handed.begin() + states + 9),
              std::string("\0\0\0\0\0gg\0\0", 9));
    EXPECT_EQ(choices.component.view(), c.component);
    EXPECT_TRUE(choices.country_folder.is_blank() && choices.version.is_blank() && choices.runtime.is_blank() &&
                choices.country_bitmap.is_blank() && choices.runtime_bitmap.is_blank());
    EXPECT_EQ(choices.country_digit.view(), "1");
    EXPECT_EQ(choices.archive_type.view(), "co@");
  }
}

struct LanguagePictureCase {
  std::string component, country_folder;
  std::string component_value, country_value;  // whole variable parts after the change
};

TEST(OptionDialogs, LanguageWindowShowsComponentCountryAndVersionPictures) {
  const std::string blank(FieldBlock::variable_room, ' ');
  const LanguagePictureCase cases[] = {
      {"pos", "portugal", picture_part("CDOPC_PO.bmp", "1/160"), picture_part("CD_POR.bmp", "1/124")},
      {"apl", "angola", picture_part("CDOPC_AP.bmp", "1/160"), picture_part("CD_ANG.bmp", "1/124")},
      {"pos", "mocambiq", picture_part("CDOPC_PO.bmp", "1/160"), picture_part("CD_MOC.bmp", "1/124")},
      {"apl", "guine", picture_part("CDOPC_AP.bmp", "1/160"), picture_part("CD_GUI.bmp", "1/124")},
      // The country window left without a choice: ICON-PAIS is emptied, no name and no tag.
      {"pos", "", picture_part("CDOPC_PO.bmp", "1/160"), blank},
  };
  for (const LanguagePictureCase& c : cases) {
    SCOPED_TRACE(c.component + " " + c.country_folder);
    DialogRun d;
    const FieldRecordSpec icon_b = picture_field(7, "ICON-B", "        CDOPC_AP.bmp1/160");
    const FieldRecordSpec icon_pais = picture_field(5, "ICON-PAIS", "        CD_POR.bmp  1/124");
    const FieldRecordSpec icon_ver = picture_field(10, "ICON-VER", "        CD_VR64X.bmp1/130");
    d.open(Panel::language_runtime, {icon_b, icon_pais, icon_ver});
    d.run.choices.component.assign(c.component);
    d.run.choices.country_folder.assign(c.country_folder);
    d.run.choices.version.assign("640");
    d.scripted.script({ScriptedToolkit::key(enter)});
    run_language_dialog(d.run);

    EXPECT_EQ(d.calls(), (std::vector<std::string>{"toolkit get field 7", "toolkit set field 7", "toolkit get field 5",
                                                   "toolkit set field 5", "toolkit get field 10", "toolkit set field 10",
                                                   "toolkit converse PSETLNG"}));
    expect_picture_change(d, 0, icon_b, c.component_value);
    expect_picture_change(d, 1, icon_pais, c.country_value);
    expect_picture_change(d, 2, icon_ver, picture_part("CD_VR64X.bmp", "1/130"));
  }
}

}  // namespace
}  // namespace zeq
