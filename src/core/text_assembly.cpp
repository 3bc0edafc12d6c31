/*
 * Builds texts in place inside the caller's span and allocates nothing. assemble_into blanks the
 * span and threads a running count through append_piece, which drops whatever no longer fits.
 * buffer_name returns a view into the buffer, so the name lasts only as long as those characters
 * do.
 */
#include "core/text_assembly.h"

#include <algorithm>
#include <cassert>

namespace zeq {

std::size_t append_piece(std::span<char> buffer, std::size_t used, Piece piece) {
  std::size_t room = buffer.size() - std::min(used, buffer.size());
  std::size_t n = std::min(room, piece.text.size());
  std::copy_n(piece.text.begin(), n, buffer.begin() + static_cast<std::ptrdiff_t>(used));
  return used + n;
}

void assemble_into(std::span<char> buffer, std::initializer_list<Piece> pieces) {
  std::fill(buffer.begin(), buffer.end(), ' ');
  std::size_t used = 0;
  for (const Piece& piece : pieces) used = append_piece(buffer, used, piece);
}

void nul_terminate(std::span<char> text) {
  if (text.empty()) return;
  // The walk stops at index 0, which also keeps the unsigned index from wrapping. "AB" with two
  // blanks stops at 1, so indexes 2 and 3 become NUL.
  std::size_t last = text.size() - 1;  // zero-based; position 1 is index 0
  while (last >= 1 && text[last] == ' ') --last;
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(last) + 1, text.end(), '\0');
}

void nul_terminate_after_nuls(std::span<char> text) {
  if (text.empty()) return;
  std::size_t at = text.size() - 1;
  while (at >= 1 && text[at] == '\0') --at;
  while (at >= 1 && text[at] == ' ') --at;
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(at) + 1, text.end(), '\0');
}

std::string_view buffer_name(std::span<const char> buffer) {
  std::string_view all(buffer.data(), buffer.size());
  std::size_t nul = all.find('\0');
  if (nul != std::string_view::npos) return all.substr(0, nul);
  return trim_blanks(all);
}

void replace_all_same_length(std::span<char> text, std::string_view from, std::string_view to) {
  assert(from.size() == to.size() && !from.empty());
  if (from.size() > text.size()) return;
  // Equal lengths keep every later character in place; an empty `from` would match without
  // advancing i.
  for (std::size_t i = 0; i + from.size() <= text.size();) {
    if (std::equal(from.begin(), from.end(), text.begin() + static_cast<std::ptrdiff_t>(i))) {
      std::copy(to.begin(), to.end(), text.begin() + static_cast<std::ptrdiff_t>(i));
      i += from.size();
    } else {
      ++i;
    }
  }
}

}  // namespace zeq
