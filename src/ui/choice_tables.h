// The members of the three choices of a new installation: components, country editions and
// runtimes, one row each. A row holds everything the installer, its CD and its tools know of a
// member: the codes the install choices store, the texts and bitmaps that show it, its key and
// its field's place in the window that offers it, its folders and files. Every place that names
// a member reads its row; the panel catalogue checks its fields against the places held here,
// and tools/tables prints the rows for the sample CD generator and the end-to-end tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/fixed_text.h"
#include "ui/field_state.h"
#include "ui/key_codes.h"

namespace zeq {

// Components: PSETACT's icons.
enum class Component { point_of_sale, application, runtime_only };

struct ComponentRow {
  Component component;
  std::string_view code;  // `component`, 3 characters
  std::string_view name;  // as its picture shows it
  std::string_view icon;  // its field in PSETACT
  std::int16_t key;
  std::size_t place;       // of the icon in PSETACT
  std::string_view bitmap;  // the icon's picture, also ICON-B's once it is chosen
  bool has_edition;         // a country, an edition folder, a destination folder and an entry
  std::string_view program;  // the main program's name without its runtime's extension
  std::string_view batch;    // the configuration batch in the install folder
  std::string_view batch_name;  // what the closing message tells the user to run
};

inline constexpr std::array<ComponentRow, 3> components = {{
    {Component::point_of_sale, "pos", "Ponto de Venda", "ICON-POS", key::alt('P'), 2, "CDOPC_PO.bmp", true,
     "ZEQPOS", "rodez.bat", "Rodez"},
    {Component::application, "apl", "Aplicação", "ICON-APL", key::alt('A'), 3, "CDOPC_AP.bmp", true, "ZEQ",
     "zeq.bat", "Zeq"},
    {Component::runtime_only, "run", "Runtime", "ICON-RUN", key::alt('R'), 4, "CDOPC_RU.bmp", false, "", "", ""},
}};

// Country editions: PSETPAI's icons. The digit ends a registry entry's version and so a row of
// the versions list.
enum class Country { portugal, angola, mocambique, guine };

struct CountryRow {
  Country country;
  std::string_view digit;   // `country_digit`
  std::string_view folder;  // `country_folder`, 8 characters: also the edition's folder on the CD
  std::string_view name;    // as its picture shows it
  std::string_view icon;    // its field in PSETPAI
  std::int16_t key;
  std::size_t place;  // of the icon in PSETPAI
  FieldState state;   // of the icon: a display-only country is chosen by its key alone
  std::string_view bitmap;       // the wizard's picture
  std::string_view list_bitmap;  // the same picture as the versions list names it
};

inline constexpr std::array<CountryRow, 4> countries = {{
    {Country::portugal, "0", "portugal", "Portugal", "ICON-POR", key::alt('P'), 4, FieldState::choosable,
     "CD_POR.bmp", "cd_por.bmp"},
    {Country::angola, "1", "angola", "Angola", "ICON-ANG", key::alt('A'), 5, FieldState::choosable, "CD_ANG.bmp",
     "cd_ang.bmp"},
    {Country::mocambique, "2", "mocambiq", "Moçambique", "ICON-MOC", key::alt('M'), 6, FieldState::display_only,
     "CD_MOC.bmp", "cd_moc.bmp"},
    {Country::guine, "3", "guine", "Guiné", "ICON-GUI", key::alt('G'), 7, FieldState::display_only, "CD_GUI.bmp",
     "cd_gui.bmp"},
}};

// Runtimes: the icons of PSETLNG and of PSETRUN.
enum class Runtime { mf, rm };

struct RuntimeRow {
  Runtime runtime;
  std::string_view code;          // `runtime`; also the registry file's suffix
  std::string_view name;          // the versions list's column "Linguagem"; its picture shows it too
  std::string_view archive_type;  // `archive_type` of its component archives
  std::string_view icon;          // its field in PSETLNG and PSETRUN
  std::int16_t key;
  std::size_t language_place;      // of the icon in PSETLNG
  std::size_t runtime_only_place;  // of the icon in PSETRUN
  std::string_view bitmap;         // the wizard's picture
  std::string_view list_bitmap;    // the same picture as the versions list names it
  std::string_view folder;         // the runtime folder
  bool executables_archive;        // its runtime archives: ".ex@" before ".co@"
  std::string_view program_extension;
};

inline constexpr std::array<RuntimeRow, 2> runtimes = {{
    {Runtime::mf, "mf", "MfCobol", "in@", "ICON-MF", key::alt('M'), 6, 4, "CD_MF.bmp", "cd_mf.bmp", "c:\\zeqexemf",
     true, ".INT"},
    {Runtime::rm, "rm", "RmCobol", "co@", "ICON-RM", key::alt('R'), 7, 5, "CD_RM.bmp", "cd_rm.bmp", "c:\\zeqexerm",
     false, ".COB"},
}};

// The size tags of the pictures, one per kind of field.
inline constexpr std::string_view component_size_tag = "1/160";
inline constexpr std::string_view country_size_tag = "1/124";
inline constexpr std::string_view runtime_size_tag = "1/214";

namespace choice_tables {

// Each table in the order of its enum, so that a member is its own index.
template <class Row, std::size_t N, class Member>
constexpr bool in_enum_order(const std::array<Row, N>& rows, Member Row::*member) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].*member) != i) return false;
  }
  return true;
}
static_assert(in_enum_order(components, &ComponentRow::component));
static_assert(in_enum_order(countries, &CountryRow::country));
static_assert(in_enum_order(runtimes, &RuntimeRow::runtime));

// The row whose stored code equals the item over its whole width, blanks included; none for a
// blank or unknown item.
template <class Row, std::size_t N, std::size_t Width>
constexpr const Row* row_holding(const std::array<Row, N>& rows, std::string_view Row::*code,
                                 const FixedText<Width>& item) {
  for (const Row& row : rows) {
    if (FixedText<Width>(row.*code) == item) return &row;
  }
  return nullptr;
}

}  // namespace choice_tables

constexpr const ComponentRow& row_of(Component component) {
  return components[static_cast<std::size_t>(component)];
}
constexpr const CountryRow& row_of(Country country) { return countries[static_cast<std::size_t>(country)]; }
constexpr const RuntimeRow& row_of(Runtime runtime) { return runtimes[static_cast<std::size_t>(runtime)]; }

constexpr const ComponentRow* component_row(const FixedText<3>& component) {
  return choice_tables::row_holding(components, &ComponentRow::code, component);
}
constexpr const CountryRow* country_row(const FixedText<8>& country_folder) {
  return choice_tables::row_holding(countries, &CountryRow::folder, country_folder);
}
constexpr const RuntimeRow* runtime_row(const FixedText<2>& runtime) {
  return choice_tables::row_holding(runtimes, &RuntimeRow::code, runtime);
}

// Whether the item holds this member's code.
constexpr bool holds(const FixedText<3>& component, Component member) {
  return component_row(component) == &row_of(member);
}
constexpr bool holds(const FixedText<2>& runtime, Runtime member) {
  return runtime_row(runtime) == &row_of(member);
}

// The runtime whose folder and archives an installation takes: an item that holds no runtime's
// code (a blank one) is taken for "mf".
constexpr const RuntimeRow& installed_runtime(const FixedText<2>& runtime) {
  const RuntimeRow* row = runtime_row(runtime);
  return row ? *row : row_of(Runtime::mf);
}

// The component whose program, batch and closing message an installation with an edition takes:
// any component other than point of sale is taken for the application.
constexpr const ComponentRow& edition_component(const FixedText<3>& component) {
  return row_of(holds(component, Component::point_of_sale) ? Component::point_of_sale : Component::application);
}

// A digit of no other country is taken for Guiné, whatever it is.
constexpr Country country_of_digit(char digit) {
  for (const CountryRow& row : countries) {
    if (row.digit[0] == digit) return row.country;
  }
  return Country::guine;
}

}  // namespace zeq
