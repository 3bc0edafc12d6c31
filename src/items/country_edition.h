// The four country editions, as the install choices hold them: the folder of the edition on the CD
// (country_folder, 8 characters) and its digit (country_digit), "0" to "3" in this order. The
// digit ends a registry entry's version and so a row of the versions list.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace zeq {

enum class Country { portugal, angola, mocambique, guine };

struct CountryEdition {
  Country country;
  std::string_view digit;
  std::string_view folder;
};

inline constexpr std::array<CountryEdition, 4> country_editions = {{
    {Country::portugal, "0", "portugal"},
    {Country::angola, "1", "angola"},
    {Country::mocambique, "2", "mocambiq"},
    {Country::guine, "3", "guine"},
}};

// In the order of Country, so that a country is its own index.
static_assert([] {
  for (std::size_t i = 0; i < country_editions.size(); ++i) {
    if (country_editions[i].country != static_cast<Country>(i)) return false;
  }
  return true;
}());

constexpr const CountryEdition& edition_of(Country country) {
  return country_editions[static_cast<std::size_t>(country)];
}
constexpr std::string_view digit_of(Country country) { return edition_of(country).digit; }
constexpr std::string_view folder_of(Country country) { return edition_of(country).folder; }

// A digit other than "0" to "2" is taken for Guiné, whatever it is.
constexpr Country country_of_digit(char digit) {
  for (const CountryEdition& edition : country_editions) {
    if (edition.digit[0] == digit) return edition.country;
  }
  return Country::guine;
}

}  // namespace zeq
