#include "ui/option_dialogs.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/fixed_text.h"
#include "ui/choice_tables.h"
#include "ui/field_state.h"
#include "ui/key_codes.h"

namespace zeq {

namespace {

// ICON-SAI: only a click chooses it, and it counts as F3 whatever key the toolkit reported with it.
constexpr std::string_view leave_icon = "ICON-SAI";

// Runs the conversation of the window; last_key takes its key code.
ConversationBlock& converse(UiContext& run, Panel panel) {
  ConversationBlock& block = run.ui.conversation(panel);
  run.toolkit.converse(block);
  run.ui.last_key = block.key_code();
  return block;
}

// An icon is chosen when the field name reported is its name (all 30 characters) or the key code
// is its key.
bool chose(const ConversationBlock& block, std::string_view icon, std::optional<std::int16_t> key) {
  return block.field_name() == FixedText<30>(icon).view() || (key && block.key_code() == *key);
}

void take_leave_icon(UiContext& run, ConversationBlock& block) {
  if (!chose(block, leave_icon, std::nullopt)) return;
  block.set_key_code(key::f3);
  run.ui.last_key = key::f3;
}

// The tests are made in table order and every one that holds assigns, so a later icon overrides
// an earlier one.
template <class Row, std::size_t N, class Assign>
void take_members(const ConversationBlock& block, const std::array<Row, N>& rows, Assign assign) {
  for (const Row& row : rows) {
    if (chose(block, row.icon, row.key)) assign(row);
  }
}

// Places of the pictures in their windows, as the field-id list behind the conversation block
// orders them.
constexpr std::size_t country_component_place = 2;  // ICON-B
constexpr std::size_t language_component_place = 2;  // ICON-B
constexpr std::size_t language_version_place = 3;    // ICON-VER
constexpr std::size_t language_country_place = 4;    // ICON-PAIS

struct Picture {
  std::string_view bitmap;
  std::string_view size_tag;
};

// No bitmap name and no size tag: the value item stays all spaces and the field shows nothing.
constexpr Picture no_picture = {};

// The wizard opens these windows for the two components with an edition only.
Picture component_picture(const InstallChoices& choices) {
  const ComponentRow* row = component_row(choices.component);
  if (!row || !row->has_edition) return no_picture;
  return {row->bitmap, component_size_tag};
}

Picture country_picture(const InstallChoices& choices) {
  const CountryRow* row = country_row(choices.country_folder);
  if (!row) return no_picture;
  return {row->bitmap, country_size_tag};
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

}  // namespace

void run_component_dialog(UiContext& run) {
  ConversationBlock& block = converse(run, Panel::component);
  take_members(block, components, [&](const ComponentRow& row) { run.choices.component.assign(row.code); });
  take_leave_icon(run, block);
}

void run_runtime_dialog(UiContext& run) {
  // ICON-SAI first: its F3 stands in for the key before the runtimes' keys are compared.
  ConversationBlock& block = converse(run, Panel::runtime_only);
  take_leave_icon(run, block);
  take_members(block, runtimes, [&](const RuntimeRow& row) { run.choices.runtime.assign(row.code); });
}

void run_country_dialog(UiContext& run) {
  // The display-only countries are shown but cannot be clicked; their keys still choose them.
  ConversationBlock& block = run.ui.conversation(Panel::country);
  for (const CountryRow& row : countries) {
    if (row.state == FieldState::display_only) block.set_state(row.place, flag_of(FieldState::display_only));
  }

  InstallChoices& choices = run.choices;
  choices.country_folder.clear();
  choices.country_bitmap.clear();
  choices.version.clear();
  choices.runtime.clear();
  choices.runtime_bitmap.clear();

  change_picture(run, Panel::country, country_component_place, component_picture(choices));
  converse(run, Panel::country);
  take_members(block, countries, [&](const CountryRow& row) {
    choices.country_folder.assign(row.folder);
    choices.country_digit.assign(row.digit);
  });
  take_leave_icon(run, block);
}

void run_language_dialog(UiContext& run) {
  change_picture(run, Panel::language_runtime, language_component_place, component_picture(run.choices));
  change_picture(run, Panel::language_runtime, language_country_place, country_picture(run.choices));
  change_picture(run, Panel::language_runtime, language_version_place, version_picture);
  ConversationBlock& block = converse(run, Panel::language_runtime);
  take_members(block, runtimes, [&](const RuntimeRow& row) {
    run.choices.runtime.assign(row.code);
    run.choices.archive_type.assign(row.archive_type);
  });
  take_leave_icon(run, block);
}

}  // namespace zeq
