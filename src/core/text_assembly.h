// Text assembly: every path and command line is built by appending pieces left to right into a
// buffer first cleared to blanks. A piece from a blank-padded item ends before its first blank, a
// piece from a NUL-terminated item before its first NUL, a literal is taken whole; each piece is cut
// to the room left and no separator is ever inserted.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "core/fixed_text.h"

namespace zeq {

// One piece of an assembly, already reduced to the characters it contributes.
struct Piece {
  std::string_view text;
};

template <std::size_t N>
constexpr Piece blank_padded(const FixedText<N>& item) {
  return {item.until_blank()};
}
template <std::size_t N>
constexpr Piece nul_terminated(const FixedText<N>& item) {
  return {item.until_nul()};
}
constexpr Piece literal(std::string_view text) { return {text}; }

// Assembles into any span of characters (a buffer or a member of a request block).
void assemble_into(std::span<char> buffer, std::initializer_list<Piece> pieces);

template <std::size_t N>
void assemble(FixedText<N>& buffer, std::initializer_list<Piece> pieces) {
  assemble_into(buffer.bytes(), pieces);
}

// Appends to an assembly already under way: `used` is the number of characters filled so far.
// Returns the new count. For paths built piece by piece around a decision.
std::size_t append_piece(std::span<char> buffer, std::size_t used, Piece piece);

// NUL termination: everything after the last non-blank character (searched from the end down to
// position 2) becomes NUL; position 1 is never changed, so an all-blank text becomes one blank and
// NULs.
void nul_terminate(std::span<char> text);
template <std::size_t N>
void nul_terminate(FixedText<N>& text) {
  nul_terminate(text.bytes());
}

// The start-up variant for the CD root: trailing NULs are passed over first, then trailing blanks,
// and everything after the position reached becomes NUL. Position 1 is never changed.
void nul_terminate_after_nuls(std::span<char> text);

// The name a primitive takes from its buffer: up to the first NUL; without a NUL, up to the last
// non-blank character. Blanks inside the name belong to it.
std::string_view buffer_name(std::span<const char> buffer);

// Replaces every occurrence of `from` by `to` (same length) scanning from position 1 to the last
// position where `from` still fits, resuming behind each replaced text.
void replace_all_same_length(std::span<char> text, std::string_view from, std::string_view to);

}  // namespace zeq
