// The five panels of the installer, the fonts and the colours, as tables; panel_writer.cpp turns
// each panel with the two tables into the definition handed to load panel.
#include <array>

#include "core/windows1252.h"
#include "ui/choice_tables.h"
#include "ui/field_state.h"
#include "ui/key_codes.h"
#include "ui/panel_tables.h"
#include "ui/panels.h"

namespace zeq {

namespace {

using namespace zeq::literals;
using namespace zeq::panel_tables;
using enum FieldState;

// Texts outside ASCII, in Windows-1252.
constexpr auto indique_directorio = " Indique Directório para Actualização:"_w;
constexpr auto directorio = "Directório"_w;
constexpr auto versao = "Versão"_w;
constexpr auto outras_versoes = "Outras Versões [F2]"_w;
constexpr auto azul_selecao = "Azul Seleção"_w;

// The icon of a member of a choice: its place, name, key, picture and state are the member's row;
// its id, place on the screen and the toolkit's numbers are the window's.
struct IconLayout {
  // The field's id, which is separate from its place: in PSETACT the ICON-SAI field is at place 5
  // but has id 4.
  std::int16_t id;
  std::int16_t row, column;
  double width, height;
  std::int16_t first_number, second_number;
};

// Joins the two halves of an icon's row, the member's values and the window's layout. The caption
// is left empty, so a member's icon shows its bitmap only, unlike the captioned icons of PSETUP.
constexpr FieldRow member_icon(std::size_t place, std::string_view icon, std::int16_t key, FieldState state,
                               std::string_view bitmap, std::string_view size_tag, IconLayout at) {
  return {static_cast<int>(place), icon, at.id, at.row, at.column, at.width, at.height, picture(bitmap, size_tag),
          "", key, state, at.first_number, at.second_number};
}
// Every component can be clicked, so the state is fixed here and not taken from the row.
constexpr FieldRow icon_of(const ComponentRow& member, IconLayout at) {
  return member_icon(member.place, member.icon, member.key, choosable, member.bitmap, component_size_tag, at);
}
// A country brings its own state, because some are display-only. Such an icon still carries its
// key, and that key still goes into the exit keys, so the country can be chosen from the keyboard.
constexpr FieldRow icon_of(const CountryRow& member, IconLayout at) {
  return member_icon(member.place, member.icon, member.key, member.state, member.bitmap, country_size_tag, at);
}
// The runtimes appear in two windows at different places, so their row holds two places and each
// window has its own function. Runtime::mf is the sixth field of PSETLNG but the fourth of
// PSETRUN.
constexpr FieldRow language_icon_of(const RuntimeRow& member, IconLayout at) {
  return member_icon(member.language_place, member.icon, member.key, choosable, member.bitmap, runtime_size_tag, at);
}
constexpr FieldRow runtime_only_icon_of(const RuntimeRow& member, IconLayout at) {
  return member_icon(member.runtime_only_place, member.icon, member.key, choosable, member.bitmap,
                     runtime_size_tag, at);
}

// Every member of the choice has its icon at the place its row holds, under its name and key.
template <class Row, std::size_t N, std::size_t F>
constexpr bool icons_at_their_places(const std::array<Row, N>& members, std::size_t Row::*place,
                                     const FieldRow (&fields)[F]) {
  // The place is passed as a pointer to member so that the one runtime table can be checked
  // against both of its windows.
  for (const Row& member : members) {
    const std::size_t at = member.*place;
    // Places count from 1. Zero is refused before the subtraction below, which would otherwise
    // wrap around to a huge index.
    if (at < 1 || at > F) return false;
    const FieldRow& field = fields[at - 1];
    // Name and key are what the option dialogs compare to find the member chosen, so a difference
    // here would make a click or a key choose the wrong member or none.
    if (field.name != member.icon || field.key != member.key || field.appearance.bitmap_or_format != member.bitmap) {
      return false;
    }
  }
  return true;
}

// A window's exit keys: the keys every wizard window ends on, then its members' keys in table
// order, then any of its own.
inline constexpr std::array<std::int16_t, 6> wizard_exit_keys = {key::enter,  key::esc,    key::f1,
                                                                 key::ctrl_o, key::ctrl_c, key::f3};

// E comes first with a default of 0 because it cannot be deduced when the extra keys are left out.
template <std::size_t E = 0, class Row, std::size_t N>
constexpr auto exit_keys_with(const std::array<Row, N>& members, const std::array<std::int16_t, E>& extra = {}) {
  // The size is exactly the number of keys written below, so no slot stays zero. Four members
  // without extra keys give 6 + 4 = 10 entries, with the members at index 6 to 9.
  std::array<std::int16_t, wizard_exit_keys.size() + N + E> keys{};
  std::size_t at = 0;
  for (std::int16_t each : wizard_exit_keys) keys[at++] = each;
  for (const Row& member : members) keys[at++] = member.key;
  for (std::int16_t each : extra) keys[at++] = each;
  return keys;
}

// PSETUP: the main window with the list of installed versions.

constexpr std::int16_t psetup_exit_keys[] = {key::enter, key::esc, key::f3, key::ctrl_o, key::ctrl_c, key::f2};

// The last four are the column headings of the DIR list: they start at row 174 and are 16 high, so
// they end at 190, just above the list at 194. The font numbers are ids of the font table below,
// where 27 is the regular Calibri and 28 the heavy one.
constexpr StaticTextRow psetup_texts[] = {
    // text                  style  row  column  width  height  font
    {indique_directorio.view(), 2, 142, 72, 242.4, 20.8, 28},
    {directorio.view(),         0, 174, 212, 80.1, 16, 27},
    {"Pos",                     0, 174, 398, 22.1, 16, 27},
    {"Linguagem",               0, 174, 428, 67.1, 16, 27},
    {versao.view(),             0, 174, 500, 43.1, 16, 27},
};

// The keys of the four captioned icons all stand in psetup_exit_keys, so that pressing one ends
// the conversation as a click does; Enter and Esc belong to no icon. Fields that are not icons to
// click have key 0. The last field has no name and only shows the logo at the foot of the window,
// as in every other panel.
constexpr FieldRow psetup_fields[] = {
    // place  field  id  row  column  width  height  bitmap, tag  caption  key  state  toolkit numbers
    {1, "ICON-A",    8,  15,  25,  160, 40,  picture("CD_ACTU.bmp", "1/160"), "", 0, display_only, 974, 84},
    {2, "ICON-LING", 2,  70,  190, 214, 25,  picture(row_of(Runtime::rm).bitmap, runtime_size_tag), "", 0, display_only, 1520, 40},
    {3, "ICON-PAIS", 3,  70,  440, 124, 25,  picture(row_of(Country::portugal).bitmap, country_size_tag), "", 0, display_only, 1696, 35},
    {4, "DIR",       1,  194, 72,  490, 80,  list("X(57)"), "", 0, list_field, 810, 67},
    {5, "ICON-F2",   4,  244, 372, 34,  34,  picture("PEQVER2.bmp", "1/60"), outras_versoes.view(), key::f2, choosable, 1386, 106},
    {6, "ICON-F3",   6,  244, 422, 34,  34,  picture("PEQSAI3.bmp", "1/60"), "Sair [F3]", key::f3, choosable, 1914, 10},
    {7, "ICON-OK",   23, 244, 472, 34,  34,  picture("PEQOK.bmp", "1/50"), "OK [Ctrl+O]", key::ctrl_o, choosable, 1470, 98},
    {8, "ICON-CAN",  26, 244, 522, 34,  34,  picture("PEQCAN.bmp", "1/50"), "Cancelar [Ctrl+C]", key::ctrl_c, choosable, 1412, 196},
    {9, "",          5,  364, 2,   680, 134, picture("CD_LOGO.bmp", "1/680"), "", 0, display_only, 0, 0},
};

// DIR's extra record.
constexpr ExtraRecordRow psetup_extra = {{1, 127, 52, 5350, 1050, 0, 0}, {30, 33}, 46};

// PSETACT: the component.

constexpr auto psetact_exit_keys = exit_keys_with(components);

// In a member's row only the braces belong to this window; they fill an IconLayout in its order,
// so point_of_sale has id 7 at row 90, column 210. Its place comes from the component table, and
// the row must stand at that place here or the checks below stop the build.
constexpr FieldRow psetact_fields[] = {
    {1, "ICON-A",   5, 10,  210, 160, 40,  picture("CD_INST.bmp", "1/160"), "", 0, display_only, 974, 86},
    // member                                  id  row  column  width  height  toolkit numbers
    icon_of(row_of(Component::point_of_sale), {7,  90,  210,    160,   40,     1520, 42}),
    icon_of(row_of(Component::application),   {3,  140, 210,    160,   40,     1696, 37}),
    icon_of(row_of(Component::runtime_only),  {1,  190, 210,    160,   40,     1970, 30}),
    {5, "ICON-SAI", 4, 240, 210, 76,  45,  picture("CD_SAIR.bmp", "1/160"), "", key::f3, choosable, 1412, 198},
    {6, "",         2, 364, 2,   680, 134, picture("CD_LOGO.bmp", "1/680"), "", 0, display_only, 0, 0},
};

// PSETPAI: the country edition.

constexpr auto psetpai_exit_keys = exit_keys_with(countries);

// ICON-B holds the application's picture only as a start: run_country_dialog changes it to the
// chosen component's before the conversation. It finds the field by place 2, a constant in
// option_dialogs.cpp, so moving this row means changing that constant too. No check here covers
// that link.
constexpr FieldRow psetpai_fields[] = {
    {1, "ICON-A",   2,  10,  210, 160, 40,  picture("CD_INST.bmp", "1/160"), "", 0, display_only, 1562, 24},
    {2, "ICON-B",   7,  60,  210, 160, 40,  picture(row_of(Component::application).bitmap, component_size_tag), "", 0, display_only, 1476, 69},
    {3, "ICON-C",   10, 105, 210, 245, 25,  picture("CD_LOCA.bmp", "1/240"), "", 0, display_only, 1912, 15},
    // member                          id  row  column  width  height  toolkit numbers
    icon_of(row_of(Country::portugal),   {3, 140, 210,    124,   25,     1470, 108}),
    icon_of(row_of(Country::angola),     {1, 175, 210,    124,   25,     974, 88}),
    icon_of(row_of(Country::mocambique), {4, 210, 210,    124,   25,     1520, 44}),
    icon_of(row_of(Country::guine),      {5, 245, 210,    124,   25,     1696, 39}),
    {8, "ICON-SAI", 6,  290, 210, 76,  45,  picture("CD_SAIR.bmp", "1/160"), "", key::f3, choosable, 1970, 32},
    {9, "",         9,  364, 2,   680, 134, picture("CD_LOGO.bmp", "1/680"), "", 0, display_only, 0, 0},
};

// PSETLNG: the runtime of a point-of-sale or application installation.

// Alt+A ends the window although none of its icons carries it.
constexpr auto psetlng_exit_keys = exit_keys_with(runtimes, std::array<std::int16_t, 1>{key::alt_a});

// Places 2, 3 and 4 are also constants in option_dialogs.cpp, through which run_language_dialog
// sets the component's, the version's and the country's picture before the conversation. The
// pictures given here for the component and the country are therefore replaced, and a change in
// the order of these rows must be made in both files.
constexpr FieldRow psetlng_fields[] = {
    {1, "ICON-A",    2,  10,  210, 160, 40,  picture("CD_INST.bmp", "1/160"), "", 0, display_only, 1412, 199},
    {2, "ICON-B",    7,  60,  210, 160, 40,  picture(row_of(Component::application).bitmap, component_size_tag), "", 0, display_only, 1970, 31},
    {3, "ICON-VER",  10, 60,  400, 130, 30,  picture("CD_VR64X.bmp", "1/130"), "", 0, display_only, 1696, 38},
    {4, "ICON-PAIS", 5,  98,  409, 124, 25,  picture(row_of(Country::portugal).bitmap, country_size_tag), "", 0, display_only, 1520, 43},
    {5, "ICON-C",    9,  142, 210, 245, 25,  picture("CD_LING.bmp", "1/245"), "", 0, display_only, 974, 87},
    // member                                id  row  column  width  height  toolkit numbers
    language_icon_of(row_of(Runtime::mf), {3,  180, 210,    214,   25,     1470, 107}),
    language_icon_of(row_of(Runtime::rm), {1,  220, 210,    214,   25,     1912, 14}),
    {8, "ICON-SAI",  6,  270, 210, 76,  45,  picture("CD_SAIR.bmp", "1/160"), "", key::f3, choosable, 1476, 68},
    {9, "",          8,  364, 2,   680, 134, picture("CD_LOGO.bmp", "1/680"), "", 0, display_only, 0, 0},
};

// PSETRUN: the runtime of a runtime-only installation.

constexpr auto psetrun_exit_keys = exit_keys_with(runtimes);

// run_runtime_dialog changes no picture, so ICON-B keeps the one given here. That fits, as this
// window serves the runtime-only component alone.
constexpr FieldRow psetrun_fields[] = {
    {1, "ICON-A",   2,  10,  210, 160, 40,  picture("CD_INST.bmp", "1/160"), "", 0, display_only, 1970, 33},
    {2, "ICON-B",   7,  60,  210, 160, 40,  picture(row_of(Component::runtime_only).bitmap, component_size_tag), "", 0, display_only, 1696, 40},
    {3, "ICON-C",   10, 120, 210, 245, 25,  picture("CD_LING.bmp", "1/245"), "", 0, display_only, 1520, 45},
    // member                                    id  row  column  width  height  toolkit numbers
    runtime_only_icon_of(row_of(Runtime::mf), {3,  160, 210,    214,   25,     974, 89}),
    runtime_only_icon_of(row_of(Runtime::rm), {1,  200, 210,    214,   25,     1470, 109}),
    {6, "ICON-SAI", 6,  250, 210, 76,  45,  picture("CD_SAIR.bmp", "1/160"), "", key::f3, choosable, 1912, 16},
    {7, "",         9,  364, 2,   680, 134, picture("CD_LOGO.bmp", "1/680"), "", 0, display_only, 0, 0},
};

// The rows stand in the order of index_of(panel), since that is how they are looked up. The names
// are padded with blanks to eight characters and must equal panel_name exactly. PSETUP alone has
// fixed texts and an extra record; the others pass an empty list and a null pointer.
constexpr PanelTable panels[] = {
    // name  description  exit keys  variable part  texts  fields  field data  extra record
    {"PSETUP  ", "Setup", psetup_exit_keys, 76, psetup_texts, psetup_fields, field_data_length(Panel::installed_versions), &psetup_extra},
    {"PSETACT ", "", psetact_exit_keys, 74, {}, psetact_fields, field_data_length(Panel::component), nullptr},
    {"PSETRUN ", "Runtime Mf/Rm", psetrun_exit_keys, 88, {}, psetrun_fields, field_data_length(Panel::runtime_only), nullptr},
    {"PSETPAI ", "Pais", psetpai_exit_keys, 82, {}, psetpai_fields, field_data_length(Panel::country), nullptr},
    {"PSETLNG ", "Linguagem Mf/Rm", psetlng_exit_keys, 92, {}, psetlng_fields, field_data_length(Panel::language_runtime), nullptr},
};
// Must hold before the next check, which indexes panels with every member of all_panels: a panel
// added there without a row here would be read past the end.
static_assert(std::size(panels) == all_panels.size());

// Checks at compile time what the writer and the dialogs take for granted about the tables, so a
// slip in a row stops the build.
constexpr bool tables_in_panel_order() {
  for (Panel panel : all_panels) {
    const PanelTable& table = panels[index_of(panel)];
    // A row whose name belongs to another panel has been put at the wrong index.
    if (table.name != panel_name(panel)) return false;
    if (!places_in_order(table.fields)) return false;
    // The size of the variable part is typed into the table, not computed. It may exceed what the
    // items need by up to 3 bytes but never fall short: the 76 of PSETUP passes for items of 73 to
    // 76 bytes. A longer description or another exit key may therefore call for a new number.
    std::size_t items = panel_items_size(table);
    auto variable = static_cast<std::size_t>(table.variable_part_size);
    if (variable < items || variable > items + 3) return false;
  }
  return true;
}
static_assert(tables_in_panel_order());
// Each table of members is compared with the window that shows it; the runtimes are compared
// twice, once with each of their places.
static_assert(icons_at_their_places(components, &ComponentRow::place, psetact_fields));
static_assert(icons_at_their_places(countries, &CountryRow::place, psetpai_fields));
static_assert(icons_at_their_places(runtimes, &RuntimeRow::language_place, psetlng_fields));
static_assert(icons_at_their_places(runtimes, &RuntimeRow::runtime_only_place, psetrun_fields));

// Derived from the field tables, so an id is written in one place only. They are constants of the
// whole program, which lets panel_field_ids return spans into them.
constexpr auto psetup_ids = field_ids_of(psetup_fields);
constexpr auto psetact_ids = field_ids_of(psetact_fields);
constexpr auto psetpai_ids = field_ids_of(psetpai_fields);
constexpr auto psetlng_ids = field_ids_of(psetlng_fields);
constexpr auto psetrun_ids = field_ids_of(psetrun_fields);

// The font table. The numeric part is id, width, height and the further members; the TrueType
// faces added last keep their weight in their last member, all other further members are zero.
constexpr std::array<std::int16_t, 5> no_further{};
// The last of the five values is the weight, 400 for normal and 700 for bold. In the table below
// the heavy faces are also the ones among these that have the "b" flag.
constexpr std::array<std::int16_t, 5> regular{0, 0, 0, 0, 400};
constexpr std::array<std::int16_t, 5> heavy{0, 0, 0, 0, 700};

// The ids are not in sequence: 18 to 20 come after 24, and there is no 33. A font is therefore not
// found by using its id as an index. A numeric size of 16 matches id, width, height and the five
// further members at two bytes each, so the rows with a weight need it; the smaller sizes end
// before the weight.
constexpr FontRow fonts[] = {
    // id  face  width  height  flags  flag 5  numeric size  further members
    {1,  "Helv",              6,  12, "b",  0,   12, no_further},
    {2,  "Courier New",       6,  15, "f",  0,   12, no_further},
    {3,  "Courier New",       7,  15, "",   0,   12, no_further},
    {4,  "Courier New",       8,  16, "f",  0,   12, no_further},
    {5,  "Courier New",       9,  17, "",   0,   12, no_further},
    {6,  "Courier New",       10, 18, "f",  0,   12, no_further},
    {7,  "Courier New",       11, 21, "",   0,   12, no_further},
    {8,  "Courier New",       13, 23, "",   0,   12, no_further},
    {9,  "Courier New",       10, 18, "fb", 0,   12, no_further},
    {10, "Courier New",       11, 22, "b",  0,   12, no_further},
    {11, "Courier New",       9,  17, "fb", 0,   12, no_further},
    {12, "Courier New",       7,  15, "b",  0,   12, no_further},
    {13, "Courier New",       6,  15, "b",  0,   12, no_further},
    {14, "Courier New",       13, 23, "b",  0,   12, no_further},
    {15, "Courier New",       5,  12, "b",  0,   12, no_further},
    {16, "Courier New",       7,  16, "fb", 0,   12, no_further},
    {17, "Courier New",       8,  16, "fb", 0,   12, no_further},
    {21, "Fixedsys",          8,  15, "f",  0,   12, no_further},
    {22, "Courier",           9,  13, "fb", 0,   12, no_further},
    {23, "Courier",           13, 20, "fb", 0,   12, no_further},
    {24, "Courier New",       14, 27, "fb", 0,   12, no_further},
    {18, "Courier New",       19, 20, "",   0,   12, no_further},
    {19, "Arial Narrow",      4,  16, "",   0,   14, no_further},
    {20, "Small Fonts",       5,  12, "f",  255, 14, no_further},
    {25, "Courier New",       17, 20, "f",  0,   12, no_further},
    {26, "Calibri",           7,  15, "",   0,   16, regular},
    {27, "Calibri",           8,  16, "",   0,   16, regular},
    {28, "Calibri",           8,  16, "b",  0,   16, heavy},
    {29, "Montserrat",        8,  18, "",   0,   16, regular},
    {30, "Montserrat Medium", 8,  18, "",   0,   16, regular},
    {31, "Montserrat",        8,  18, "b",  0,   16, heavy},
    {32, "Montserrat",        10, 22, "",   0,   16, regular},
    {34, "Montserrat",        10, 22, "b",  0,   16, heavy},
    {35, "Lucida Console",    7,  16, "f",  0,   16, regular},
};

// The colour table. Specification kinds: "v" a palette number, "r" red, green and blue, "t" the
// text colour with two palette numbers, "h" the highlight. Named records carry their name zero
// padded to 30; "teste" and "teste fundo" carry the extra 0 in their numeric part.
constexpr ColourSpecification palette(std::uint8_t number, std::uint8_t entry) { return {number, 'v', entry, 0, 0, 0, 0}; }
// The specification number is fixed at 16, the same number the palette pairs use for their first
// entry. text_on(1, 15) gives {16, 't', 1, 15, 0, 0, 0}.
constexpr ColourSpecification text_on(std::uint8_t first, std::uint8_t second) { return {16, 't', first, second, 0, 0, 0}; }
// Carries no colour of its own; it stands third in a row, where other rows give an explicit colour
// under number 0.
constexpr ColourSpecification highlight{0, 'h', 0, 0, 0, 0, 0};

// The third column counts the specifications in the braces and must be changed with them: 2 for a
// pair numbered 16 and 15, 3 when one numbered 0 follows. Names may differ by case alone, as 31
// and 32 do, so the id is what tells two rows apart.
constexpr ColourRow colours[] = {
    // id  numeric size  specifications  name
    {11, 2, 2, {palette(16, 0), palette(15, 7)}, ""},
    {12, 2, 2, {palette(16, 0), palette(15, 15)}, ""},
    {13, 2, 2, {palette(16, 15), palette(15, 1)}, ""},
    {14, 2, 2, {palette(16, 15), palette(15, 2)}, ""},
    {15, 2, 2, {palette(16, 15), palette(15, 3)}, ""},
    {16, 2, 2, {palette(16, 15), palette(15, 4)}, ""},
    {17, 2, 2, {palette(16, 15), palette(15, 5)}, ""},
    {18, 2, 2, {palette(16, 15), palette(15, 6)}, ""},
    {19, 2, 2, {palette(16, 0), palette(15, 8)}, ""},
    {20, 2, 2, {palette(16, 15), palette(15, 9)}, ""},
    {21, 2, 2, {palette(16, 0), palette(15, 10)}, ""},
    {22, 2, 2, {palette(16, 0), palette(15, 11)}, ""},
    {23, 2, 2, {palette(16, 15), palette(15, 12)}, ""},
    {24, 2, 2, {palette(16, 15), palette(15, 13)}, ""},
    {25, 2, 2, {palette(16, 0), palette(15, 14)}, ""},
    {26, 2, 2, {palette(16, 1), palette(15, 15)}, ""},
    {27, 2, 2, {palette(16, 4), palette(15, 15)}, ""},
    {28, 2, 2, {palette(16, 2), palette(15, 15)}, ""},
    {29, 2, 2, {palette(16, 8), palette(15, 7)}, ""},
    {30, 4, 2, {text_on(0, 7), rgb(15, 255, 255, 255)}, "teste"},
    {31, 2, 2, {text_on(1, 15), rgb(15, 57, 74, 109)}, "azul fundo"},
    {32, 2, 3, {text_on(1, 15), rgb(15, 57, 74, 109), highlight}, "Azul Fundo"},
    {33, 2, 3, {text_on(1, 15), rgb(15, 57, 74, 109), rgb(0, 255, 192, 203)}, "Azul Fundo e Pink"},
    {34, 2, 3, {text_on(1, 15), rgb(15, 57, 74, 109), rgb(0, 192, 192, 192)}, "Azul Fundo e Grey"},
    {35, 2, 2, {text_on(0, 7), rgb(15, 192, 192, 192)}, "Cinza"},
    {36, 4, 2, {text_on(0, 7), rgb(15, 57, 74, 109)}, "teste fundo"},
    {37, 2, 2, {palette(16, 15), palette(15, 0)}, ""},
    {38, 2, 2, {palette(16, 14), palette(15, 1)}, ""},
    {39, 2, 3, {text_on(15, 1), rgb(15, 0, 120, 215), highlight}, azul_selecao.view()},
    {40, 2, 2, {palette(16, 7), palette(15, 8)}, ""},
    {41, 2, 2, {palette(16, 12), palette(15, 0)}, ""},
    {42, 2, 2, {palette(16, 10), palette(15, 0)}, ""},
};

}  // namespace

// The span points at constants and stays valid for the whole run. The cases pair each panel with
// its ids by hand, and no check covers the pairing, so a new panel needs its own case here.
std::span<const std::int16_t> panel_field_ids(Panel panel) {
  switch (panel) {
    case Panel::installed_versions: return psetup_ids;
    case Panel::component: return psetact_ids;
    case Panel::runtime_only: return psetrun_ids;
    case Panel::country: return psetpai_ids;
    case Panel::language_runtime: return psetlng_ids;
  }
  // Reached only by a value that is none of the enumerators above; the caller then gets an empty
  // span.
  return {};
}

// The reference stays valid until the program ends, because the definitions live in a static that
// is never changed after it is built.
const std::vector<std::uint8_t>& panel_definition(Panel panel) {
  // The first call builds the definitions of all panels, whichever one is asked for; later calls
  // only look one up. The language makes this initialisation happen once even when threads call at
  // the same time.
  static const std::array<std::vector<std::uint8_t>, all_panels.size()> definitions = [] {
    std::array<std::vector<std::uint8_t>, all_panels.size()> out;
    for (Panel each : all_panels) {
      // Every panel gets the complete font and colour tables, so a change to either table changes
      // all the definitions.
      out[index_of(each)] = write_panel_definition(panels[index_of(each)], fonts, colours);
    }
    return out;
  }();
  return definitions[index_of(panel)];
}

}  // namespace zeq
