#include "platform/zip/entry_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace zeq::zip {

namespace {

// The characters of the CP437 bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> cp437_high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes the next character of valid UTF-8 (checked before) and moves past it.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  auto byte = static_cast<unsigned char>(text[i]);
  std::size_t extra = byte < 0x80 ? 0 : byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
  char32_t cp = extra == 0 ? byte : byte & (0x3F >> extra);
  for (std::size_t k = 1; k <= extra && i + k < text.size(); ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

struct UpcaseRun {
  char16_t first, last;
  std::uint8_t step;
  std::int32_t delta;
};

constexpr UpcaseRun upcase_runs[] = {
#include "platform/zip/upcase_table.inc"
};

// The upper case Windows' file systems compare names by: one UTF-16 unit to one, so characters
// beyond the Basic Multilingual Plane (two units) stay as they are.
char32_t fold(char32_t cp) {
  if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 0x20 : cp;
  if (cp > 0xFFFF) return cp;
  const UpcaseRun* end = std::end(upcase_runs);
  const UpcaseRun* run = std::upper_bound(std::begin(upcase_runs), end, cp,
                                          [](char32_t c, const UpcaseRun& r) { return c < r.first; });
  if (run == std::begin(upcase_runs)) return cp;
  --run;
  if (cp > run->last || (cp - run->first) % run->step != 0) return cp;
  return static_cast<char32_t>(static_cast<std::int32_t>(cp) + run->delta);
}

// UTF-16 units of a UTF-8 text (valid, checked before).
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // a character starts here
    if (byte >= 0xF0) ++units;           // beyond the BMP: a surrogate pair
  }
  return units;
}

// Windows gives a long name a second, short one of this form ("LONGFI~1.TXT", "CONFIG~1.INI"):
// up to six characters, a tilde and digits, eight at most, and an extension of up to three.
// Such an entry could name another file already there.
bool is_short_name_form(std::string_view component) {
  auto dot = component.find('.');
  std::string_view base = component.substr(0, dot);
  if (dot != std::string_view::npos) {
    std::string_view extension = component.substr(dot + 1);
    if (extension.size() > 3 || extension.find('.') != std::string_view::npos) return false;
  }
  auto tilde = base.rfind('~');
  if (tilde == std::string_view::npos || tilde == 0 || tilde > 6 || base.size() > 8 || tilde + 1 == base.size()) {
    return false;
  }
  for (char c : base.substr(tilde + 1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool equals_ascii_folded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    if (c != lower[i]) return false;
  }
  return true;
}

// Windows opens these as devices in every folder, with or without an extension ("nul.txt") and
// with blanks before the extension ("con .txt").
bool is_device_name(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (equals_ascii_folded(base, device)) return true;
  }
  if (base.size() >= 4 && (equals_ascii_folded(base.substr(0, 3), "com") ||
                           equals_ascii_folded(base.substr(0, 3), "lpt"))) {
    std::string_view number = base.substr(3);
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
    // Superscript one, two and three count as digits there too.
    if (number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") return true;
  }
  return false;
}

Reason check_component(std::string_view component) {
  if (component.empty()) return Reason::empty_component;
  if (component == "..") return Reason::parent_folder;
  // Windows drops trailing dots and blanks, so "a." and "a " would both become "a" (and "." the
  // folder itself).
  if (component.back() == '.' || component.back() == ' ') return Reason::trailing_dot_or_blank;
  for (char c : component) {
    if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*') {
      return Reason::forbidden_character;
    }
  }
  if (is_device_name(component)) return Reason::device_name;
  if (utf16_length(component) > longest_component) return Reason::name_too_long;
  if (is_short_name_form(component)) return Reason::short_name_alias;
  return Reason::none;
}

}  // namespace

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    append_utf8(out, byte < 0x80 ? char32_t(byte) : char32_t(cp437_high[byte - 0x80]));
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    if (extra == 0 || byte >= 0xF5 || text.size() - i <= extra) return false;
    char32_t cp = byte & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    constexpr char32_t shortest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < shortest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

EntryPath check_entry_name(std::string_view utf8_name) {
  EntryPath result;
  auto refuse = [&result](Reason reason) {
    result.refusal = reason;
    return std::move(result);
  };
  if (utf8_name.empty()) return refuse(Reason::empty_component);
  std::string name(utf8_name);
  for (char& c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return refuse(Reason::control_character);
    if (c == '\\') c = '/';
  }
  // "/x", "//server/share" (and their backslash forms) and "C:x" all leave the target.
  bool drive = name.size() >= 2 && name[1] == ':' &&
               ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (name[0] == '/' || drive) return refuse(Reason::absolute_path);
  // Anywhere else a colon names an alternate data stream of the file before it.
  if (name.find(':') != std::string::npos) return refuse(Reason::colon);
  if (name.back() == '/') {
    result.folder = true;
    name.pop_back();
  }
  // "." stays where it is, so it is dropped ("./a.txt" is "a.txt", as some writers store it).
  std::string relative;
  std::size_t start = 0;
  while (true) {
    std::size_t end = name.find('/', start);
    std::string_view component =
        std::string_view(name).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (component != ".") {
      Reason refusal = check_component(component);
      if (refusal != Reason::none) return refuse(refusal);
      if (!relative.empty()) relative.push_back('/');
      relative.append(component);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A file's own name cannot be "." ("sub/." would turn into a file "sub").
  if (!result.folder && (name == "." || name.ends_with("/."))) return refuse(Reason::trailing_dot_or_blank);
  if (utf16_length(relative) > longest_relative_path) return refuse(Reason::name_too_long);
  result.relative = std::move(relative);
  return result;
}

std::size_t windows_length(std::string_view utf8) { return utf16_length(utf8); }

std::string folded_name(std::string_view utf8_relative) {
  std::string out;
  out.reserve(utf8_relative.size());
  append_folded_name(out, utf8_relative);
  return out;
}

void append_folded_name(std::string& out, std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) append_utf8(out, fold(next_code_point(utf8, i)));
}

}  // namespace zeq::zip
