#include "ui/option_dialogs.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/fixed_text.h"
#include "ui/key_codes.h"

namespace zeq {

namespace {

// One test of a dialog: the icon's field name, its key (none for ICON-SAI, which only a click
// chooses) and what choosing it assigns.
struct IconTest {
  std::string_view icon;
  std::optional<std::int16_t> key;
  void (*assign)(UiContext& run, ConversationBlock& block);
};

// ICON-SAI counts as F3, whatever key the toolkit reported with it.
void leave_by_f3(UiContext& run, ConversationBlock& block) {
  block.set_key_code(key::f3);
  run.ui.last_key = key::f3;
}

constexpr IconTest leave_icon = {"ICON-SAI", std::nullopt, leave_by_f3};

constexpr IconTest component_tests[] = {
    {"ICON-POS", key::alt_p, [](UiContext& run, ConversationBlock&) { run.choices.component.assign("pos"); }},
    {"ICON-APL", key::alt_a, [](UiContext& run, ConversationBlock&) { run.choices.component.assign("apl"); }},
    {"ICON-RUN", key::alt_r, [](UiContext& run, ConversationBlock&) { run.choices.component.assign("run"); }},
    leave_icon,
};

constexpr IconTest runtime_tests[] = {
    leave_icon,
    {"ICON-MF", key::alt_m, [](UiContext& run, ConversationBlock&) { run.choices.runtime.assign("mf"); }},
    {"ICON-RM", key::alt_r, [](UiContext& run, ConversationBlock&) { run.choices.runtime.assign("rm"); }},
};

void choose_country(UiContext& run, std::string_view folder, std::string_view digit) {
  run.choices.country_folder.assign(folder);
  run.choices.country_digit.assign(digit);
}

constexpr IconTest country_tests[] = {
    {"ICON-POR", key::alt_p, [](UiContext& run, ConversationBlock&) { choose_country(run, "portugal", "0"); }},
    {"ICON-ANG", key::alt_a, [](UiContext& run, ConversationBlock&) { choose_country(run, "angola", "1"); }},
    {"ICON-MOC", key::alt_m, [](UiContext& run, ConversationBlock&) { choose_country(run, "mocambiq", "2"); }},
    {"ICON-GUI", key::alt_g, [](UiContext& run, ConversationBlock&) { choose_country(run, "guine", "3"); }},
    leave_icon,
};

void choose_language(UiContext& run, std::string_view runtime, std::string_view archive_type) {
  run.choices.runtime.assign(runtime);
  run.choices.archive_type.assign(archive_type);
}

constexpr IconTest language_tests[] = {
    {"ICON-MF", key::alt_m, [](UiContext& run, ConversationBlock&) { choose_language(run, "mf", "in@"); }},
    {"ICON-RM", key::alt_r, [](UiContext& run, ConversationBlock&) { choose_language(run, "rm", "co@"); }},
    leave_icon,
};

// Places of the fields in their windows, as the field-id list behind the conversation block
// orders them.
constexpr std::size_t country_component_place = 2;  // ICON-B
constexpr std::size_t mocambique_place = 6;         // ICON-MOC
constexpr std::size_t guine_place = 7;              // ICON-GUI
constexpr std::size_t language_component_place = 2;  // ICON-B
constexpr std::size_t language_version_place = 3;    // ICON-VER
constexpr std::size_t language_country_place = 4;    // ICON-PAIS

struct Picture {
  std::string_view bitmap;
  std::string_view size_tag;
};

// No bitmap name and no size tag: the value item stays all spaces and the field shows nothing.
constexpr Picture no_picture = {};

Picture component_picture(const InstallChoices& choices) {
  if (choices.component == FixedText<3>("pos")) return {"CDOPC_PO.bmp", "1/160"};
  if (choices.component == FixedText<3>("apl")) return {"CDOPC_AP.bmp", "1/160"};
  return no_picture;  // the wizard opens these windows for the two components only
}

Picture country_picture(const InstallChoices& choices) {
  constexpr std::pair<std::string_view, std::string_view> pictures[] = {
      {"portugal", "CD_POR.bmp"},
      {"angola", "CD_ANG.bmp"},
      {"mocambiq", "CD_MOC.bmp"},
      {"guine", "CD_GUI.bmp"},
  };
  for (const auto& [folder, bitmap] : pictures) {
    if (choices.country_folder == FixedText<8>(folder)) return {bitmap, "1/124"};
  }
  return no_picture;
}

constexpr Picture version_picture = {"CD_VR64X.bmp", "1/130"};

// Get field for the field at this place of the window, the new value item, then set field with
// the block otherwise as the toolkit returned it.
void change_picture(UiContext& run, Panel panel, std::size_t place, Picture picture) {
  FieldBlock& field = run.ui.field_block;
  field.prepare_get(run.ui.conversation(panel).field_id_at(place), FieldBlock::panel_capacity);
  run.toolkit.get_field(field);
  field.change_bitmap(picture.bitmap, picture.size_tag);
  run.toolkit.set_field(field);
}

// Runs the conversation, then makes the tests in table order; every test that holds assigns, so a
// later icon overrides an earlier one, and ICON-SAI at the head of a table turns the key into F3
// before the keys behind it are compared.
void converse(UiContext& run, Panel panel, std::span<const IconTest> tests) {
  ConversationBlock& block = run.ui.conversation(panel);
  run.toolkit.converse(block);
  run.ui.last_key = block.key_code();
  for (const IconTest& test : tests) {
    const bool named = block.field_name() == FixedText<30>(test.icon).view();
    const bool keyed = test.key.has_value() && block.key_code() == *test.key;
    if (named || keyed) test.assign(run, block);
  }
}

}  // namespace

void run_component_dialog(UiContext& run) { converse(run, Panel::component, component_tests); }

void run_runtime_dialog(UiContext& run) { converse(run, Panel::runtime_only, runtime_tests); }

void run_country_dialog(UiContext& run) {
  // Moçambique and Guiné are shown but cannot be clicked; Alt+M and Alt+G still choose them.
  ConversationBlock& block = run.ui.conversation(Panel::country);
  block.set_state(mocambique_place, 'g');
  block.set_state(guine_place, 'g');

  InstallChoices& choices = run.choices;
  choices.country_folder.clear();
  choices.country_bitmap.clear();
  choices.version.clear();
  choices.runtime.clear();
  choices.runtime_bitmap.clear();

  change_picture(run, Panel::country, country_component_place, component_picture(choices));
  converse(run, Panel::country, country_tests);
}

void run_language_dialog(UiContext& run) {
  change_picture(run, Panel::language_runtime, language_component_place, component_picture(run.choices));
  change_picture(run, Panel::language_runtime, language_country_place, country_picture(run.choices));
  change_picture(run, Panel::language_runtime, language_version_place, version_picture);
  converse(run, Panel::language_runtime, language_tests);
}

}  // namespace zeq
