// The four country editions, as the install choices hold them: the folder of the edition on the CD
// (country_folder, 8 characters) and its digit (country_digit), "0" to "3" in this order. The
// digit ends a registry entry's version and so a row of the versions list.
#pragma once

#include <string_view>

namespace zeq {

enum class Country { portugal, angola, mocambique, guine };

// A digit other than "0" to "2" is taken for Guiné, whatever it is.
constexpr Country country_of_digit(char digit) {
  switch (digit) {
    case '0': return Country::portugal;
    case '1': return Country::angola;
    case '2': return Country::mocambique;
    default: return Country::guine;
  }
}

constexpr std::string_view digit_of(Country country) {
  switch (country) {
    case Country::portugal: return "0";
    case Country::angola: return "1";
    case Country::mocambique: return "2";
    case Country::guine: break;
  }
  return "3";
}

constexpr std::string_view folder_of(Country country) {
  switch (country) {
    case Country::portugal: return "portugal";
    case Country::angola: return "angola";
    case Country::mocambique: return "mocambiq";
    case Country::guine: break;
  }
  return "guine";
}

}  // namespace zeq
