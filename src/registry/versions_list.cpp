#include "registry/versions_list.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "registry/pos_mark.h"
#include "registry/registry_file.h"
#include "ui/choice_tables.h"
#include "ui/field_state.h"
#include "ui/key_codes.h"
#include "ui/window_bookkeeping.h"

namespace zeq {

namespace {

// A row: folder (40), blank, "X" for point of sale, two blanks, the runtime's language (7) and
// the version as " 6.400" (6), the last character being the country digit.
constexpr std::size_t row_width = VersionsListItems::row_width;
constexpr std::size_t row_folder_width = 40;
constexpr std::size_t row_pos_mark = 41;
constexpr std::size_t row_language = 44;
constexpr std::size_t row_language_width = 7;
constexpr std::size_t row_version = 51;
constexpr std::size_t row_country_digit = 56;
static_assert(row_version - row_language == row_language_width &&
              row_country_digit == row_width - 1);

// The version " 6.400" in its six characters: the tens digit, shown as a blank when zero, the
// units digit, the point, then the version's last two digits and the country digit.
constexpr std::size_t version_tens = 0;
constexpr std::size_t version_units = 1;
constexpr std::size_t version_point = 2;
constexpr std::size_t version_tenths = 3;
constexpr std::size_t version_hundredths = 4;
constexpr std::size_t version_country = 5;

// list_position is where the next row goes, counted from 1; row 1 is kept for the highest version.
constexpr int first_row_position = static_cast<int>(row_width) + 1;  // 58
// The list is full once the next position reaches its width less one row (3943): rows start at
// 58 + 57 k, so that is after row 70, at 3 990 characters.
constexpr int full_list_position =
    static_cast<int>(decltype(VersionsListItems::version_list)::width - row_width);
static_assert(first_row_position == 58 && full_list_position == 3943);
static_assert((full_list_position - first_row_position) / static_cast<int>(row_width) + 2 ==
              static_cast<int>(VersionsListItems::rows));
static_assert(row_version + version_country == row_country_digit);

// Places of PSETUP's fields in its field-id list.
constexpr std::size_t icon_ling_place = 2;
constexpr std::size_t icon_pais_place = 3;
constexpr std::size_t dir_place = 4;
constexpr std::size_t icon_f2_place = 5;

std::size_t row_index(int position) { return static_cast<std::size_t>(position - 1) / row_width; }

FixedText<row_width> row_of(const RegistryRecord& entry, std::string_view suffix) {
  FixedText<row_width> row;
  std::string_view folder = entry.entry_folder();
  std::copy_n(folder.begin(), row_folder_width, row.bytes().begin());
  row[row_pos_mark] = flag_of(pos_mark_of(entry.pos_mark()));
  // The runtime of the file the entry was read from.
  const RuntimeRow* runtime = runtime_row(FixedText<2>(suffix));
  write_padded(row.bytes().subspan(row_language, row_language_width), (runtime ? *runtime : row_of(Runtime::rm)).name);
  // 06.400 shows as 6.400 behind a blank.
  std::string_view version = entry.entry_version();
  row[row_version + version_tens] = version[version_tens] == '0' ? ' ' : version[version_tens];
  row[row_version + version_units] = version[version_units];
  row[row_version + version_point] = '.';
  for (std::size_t digit : {version_tenths, version_hundredths, version_country}) {
    row[row_version + digit] = version[digit];
  }
  return row;
}

void load_list(RegistryContext& run) {
  VersionsListItems& list = run.versions;
  list.version_list.clear();
  run.destination_folder.clear();
  write_padded(run.ui.conversation(Panel::installed_versions).field_data(), "");
  list.list_position = first_row_position;

  // Find previous installation left the suffix at the file its entry came from; when that was
  // "rm", the "mf" file holds nothing usable and is not read again.
  std::unique_ptr<RecordFile> file = open_registry_file(run, OpenMode::input);
  if (!file) {
    set_registry_suffix(run.registry, "rm");
    file = open_registry_file(run, OpenMode::input);
    if (!file) return;
  }
  RegistryRecord entry;
  for (;;) {
    while (read_registry_record(run, *file, entry)) {
      if (!entry.is_usable()) continue;
      FixedText<row_width> row = row_of(entry, registry_suffix(run.registry));
      std::size_t index = row_index(list.list_position);
      std::copy(row.view().begin(), row.view().end(), list.version_list.bytes().begin() + (list.list_position - 1));
      list.row_folders[index].assign(entry.entry_folder());
      // Among entries of the same highest version the first one read wins.
      if (entry.entry_version() > list.highest_version.view()) {
        run.destination_folder.assign(entry.entry_folder());
        list.highest_version.assign(entry.entry_version());
        list.current_row = row;
        list.row_folders[0].assign(entry.entry_folder());
      }
      list.list_position += static_cast<int>(row_width);
      if (list.list_position >= full_list_position) {
        file->close();
        return;
      }
    }
    file->close();
    if (registry_suffix(run.registry) == "rm") return;
    set_registry_suffix(run.registry, "rm");
    file = open_registry_file(run, OpenMode::input);
    if (!file) return;
  }
}

std::size_t item_length(const FieldBlock& field, int index) {
  return static_cast<std::size_t>(std::max<std::int16_t>(0, field.item_length(index)));
}

// DIR's value item becomes `value`; the items behind it (the caption) move with its end unchanged
// and the variable part size changes by the difference. Item lengths the toolkit got wrong are
// kept inside the block.
void replace_list_value(FieldBlock& field, std::string_view value) {
  // The nine item lengths of the field block: the format (0), the value (2), the caption (6), ...
  constexpr int value_item = 2;
  constexpr int item_count = 9;
  constexpr std::size_t room = FieldBlock::variable_room;
  std::span<std::uint8_t> part = field.variable_part();

  std::size_t value_start = std::min(item_length(field, 0) + item_length(field, 1), room);
  std::size_t old_length = std::min(item_length(field, value_item), room - value_start);
  std::size_t behind = 0;
  for (int i = value_item + 1; i < item_count; ++i) behind += item_length(field, i);
  behind = std::min(behind, room - value_start - old_length);
  std::size_t new_length = std::min(value.size(), room - value_start - behind);

  auto at = [&](std::size_t offset) { return part.begin() + static_cast<std::ptrdiff_t>(offset); };
  std::vector<std::uint8_t> following(at(value_start + old_length), at(value_start + old_length + behind));
  std::copy_n(value.begin(), new_length, at(value_start));
  std::copy(following.begin(), following.end(), at(value_start + new_length));
  if (new_length < old_length) {
    std::fill(at(value_start + new_length + behind), at(value_start + old_length + behind), std::uint8_t{0});
  }

  field.set_value_length(static_cast<std::int16_t>(new_length));
  field.set_capacity(
      static_cast<std::int16_t>(field.capacity() + static_cast<int>(new_length) - static_cast<int>(old_length)));
}

void get_field(RegistryContext& run, std::size_t place, std::int16_t capacity) {
  run.ui.field_block.prepare_get(run.ui.conversation(Panel::installed_versions).field_id_at(place), capacity);
  run.toolkit.get_field(run.ui.field_block);
}

void set_field(RegistryContext& run) { run.toolkit.set_field(run.ui.field_block); }

// Row 1 is the row with the highest version, selected at first; it is also listed at its own
// place.
void fill_list_field(RegistryContext& run) {
  VersionsListItems& list = run.versions;
  std::copy(list.current_row.view().begin(), list.current_row.view().end(), list.version_list.bytes().begin());
  write_padded(run.ui.conversation(Panel::installed_versions).field_data(), list.current_row.view());
  get_field(run, dir_place, FieldBlock::list_capacity);
  replace_list_value(run.ui.field_block,
                     list.version_list.view().substr(0, static_cast<std::size_t>(list.list_position)));
  set_field(run);
}

void show_picture(RegistryContext& run, std::size_t place, const FixedText<12>& bitmap, std::string_view size_tag) {
  get_field(run, place, FieldBlock::panel_capacity);
  run.ui.field_block.change_bitmap(bitmap.view(), size_tag);
  set_field(run);
}

// The runtime whose name the row shows, by its first two characters; any other row is of "mf".
const RuntimeRow& row_runtime(const FixedText<row_width>& row) {
  for (const RuntimeRow& runtime : runtimes) {
    if (row.view().substr(row_language, 2) == runtime.name.substr(0, 2)) return runtime;
  }
  return row_of(Runtime::mf);
}

// An update installs the runtime, country and version of the row again.
void apply_row_in_hand(RegistryContext& run) {
  const FixedText<row_width>& row = run.versions.current_row;
  InstallChoices& choices = run.choices;
  const RuntimeRow& runtime = row_runtime(row);
  choices.runtime.assign(runtime.code);
  choices.runtime_bitmap.assign(runtime.list_bitmap);
  choices.archive_type.assign(runtime.archive_type);
  const CountryRow& country = row_of(country_of_digit(row[row_country_digit]));
  choices.country_folder.assign(country.folder);
  choices.country_bitmap.assign(country.list_bitmap);
  choices.country_digit.assign(country.digit);
  const char version[] = {row[row_version + version_units], row[row_version + version_tenths],
                          row[row_version + version_hundredths]};
  choices.version.assign(std::string_view(version, 3));

  show_picture(run, icon_ling_place, choices.runtime_bitmap, runtime_size_tag);
  show_picture(run, icon_pais_place, choices.country_bitmap, country_size_tag);
}

bool leaves_list(std::int16_t key_code) {
  return key_code == key::close_code || key_code == key::f3 || key_code == key::ctrl_c ||
         key_code == key::ctrl_o || key_code == key::f2;
}

// A row shows only the first 40 characters of its folder, which may name another folder: the
// folder to update is the whole one recorded for the selected row. The toolkit hands back the
// row's text, so the row is found by it; row 1 and its own place hold the same folder. Rows of
// one text may hold different folders (two shops whose folders agree in their first 40
// characters): which of them was chosen cannot be told, and no shop's folder is taken for the
// other's, so the folder is then the 40 characters the rows show.
void take_selected_folder(RegistryContext& run) {
  const VersionsListItems& list = run.versions;
  std::string_view selected = run.ui.conversation(Panel::installed_versions).field_data_text();
  std::size_t rows = row_index(list.list_position);
  const FixedText<RegistryRecord::folder_width>* found = nullptr;
  for (std::size_t i = 0; i < rows; ++i) {
    if (list.version_list.view().substr(i * row_width, row_width) != selected) continue;
    if (found && found->view() != list.row_folders[i].view()) {
      found = nullptr;
      break;
    }
    found = &list.row_folders[i];
  }
  if (found) {
    run.destination_folder.assign(found->view());
  } else {
    run.destination_folder.assign(selected.substr(0, row_folder_width));
  }
}

}  // namespace

void show_versions_list(RegistryContext& run) {
  ConversationBlock& main_window = run.ui.conversation(Panel::installed_versions);
  load_list(run);
  fill_list_field(run);
  for (;;) {
    apply_row_in_hand(run);
    main_window.set_state(icon_f2_place, flag_of(FieldState::hidden));
    // Enter, Esc and the like end a conversation and change nothing; a new selection ends it
    // with another row in the field data.
    for (;;) {
      run.toolkit.converse(main_window);
      main_window.clear_small_item_first_byte();
      std::int16_t key_code = main_window.key_code();
      if (leaves_list(key_code)) {
        take_selected_folder(run);
        if (key_code != key::ctrl_o && key_code != key::f2) close_window(run, Panel::installed_versions);
        return;
      }
      if (main_window.field_data_text() != run.versions.current_row.view()) break;
    }
    run.versions.current_row.assign(main_window.field_data_text());
  }
}

bool row_is_point_of_sale(std::string_view row) {
  return row.size() > row_pos_mark &&
         meaning_of<PosMark>(row[row_pos_mark]) == PosMark::point_of_sale;
}

}  // namespace zeq
