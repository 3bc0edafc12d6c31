#include "core/text_assembly.h"

#include <gtest/gtest.h>

#include <string>

namespace zeq {
namespace {

std::string nul_as_tilde(std::string_view text) {
  std::string out(text);
  for (char& c : out) if (c == '\0') c = '~';
  return out;
}

TEST(TextAssembly, PiecesEndAtTheirOwnTerminatorAndLiteralsAreWhole) {
  FixedText<8> runtime("mf");  // blank-padded item
  FixedText<80> root;
  root.fill('\0');
  root[0] = 'D';
  root[1] = ':';
  root[2] = '\\';
  FixedText<105> path;
  path.fill('x');
  assemble(path, {nul_terminated(root), literal("runtimes\\zeqexe"), blank_padded(runtime), literal(".ex@")});
  EXPECT_EQ(path.trimmed(), "D:\\runtimes\\zeqexemf.ex@");
  EXPECT_EQ(path.view().substr(path.trimmed().size()), std::string(105 - 24, ' '));
}

TEST(TextAssembly, EachPieceIsCutToTheRoomLeftAndLaterPiecesAreDropped) {
  struct Case {
    std::string first, second, expected;
  } cases[] = {
      {"abc", "defgh", "abcdefgh"},   // exactly full
      {"abcdef", "ghijk", "abcdefgh"},  // second cut
      {"abcdefghij", "k", "abcdefgh"},  // first cut, second dropped
      {"", "", "        "},
      {"a b", "c", "a bc    "},  // a literal keeps its inner blank
  };
  for (const Case& c : cases) {
    FixedText<8> buffer;
    assemble(buffer, {literal(c.first), literal(c.second)});
    EXPECT_EQ(buffer.view(), c.expected) << c.first << "+" << c.second;
  }
}

TEST(TextAssembly, BlankPaddedPieceStopsAtFirstBlankNotAtLast) {
  FixedText<80> folder("C:\\WIN DOWS");
  FixedText<30> out;
  assemble(out, {blank_padded(folder), literal("\\system32")});
  EXPECT_EQ(out.trimmed(), "C:\\WIN\\system32");
}

TEST(NulTermination, EverythingAfterTheLastNonBlankBecomesNulButNeverPositionOne) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"c:\\usr\\zeq  ", "c:\\usr\\zeq~~"},
      {"a b  ", "a b~~"},   // inner blanks stay
      {"     ", " ~~~~"},   // all blank: position 1 stays a blank
      {"x    ", "x~~~~"},
      {"abcde", "abcde"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    nul_terminate(std::span<char>(text.data(), text.size()));
    EXPECT_EQ(nul_as_tilde(text), c.expected) << c.text;
  }
}

TEST(NulTermination, StartupVariantPassesTrailingNulsThenBlanks) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {std::string("D:\\  \0\0", 7), "D:\\~~~~"},
      {std::string("C:\\TEMP\0\0\0", 10), "C:\\TEMP~~~"},
      {std::string("\0\0\0", 3), "~~~"},
      {std::string("   ", 3), " ~~"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    nul_terminate_after_nuls(std::span<char>(text.data(), text.size()));
    EXPECT_EQ(nul_as_tilde(text), c.expected) << nul_as_tilde(c.text);
  }
}

TEST(BufferName, UpToFirstNulElseUpToLastNonBlank) {
  struct Case {
    std::string buffer, name;
  } cases[] = {
      {std::string("c:\\a b   "), "c:\\a b"},
      {std::string("c:\\x\0tail  ", 11), "c:\\x"},
      {std::string("fullfull"), "fullfull"},
      {std::string("        "), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buffer_name(std::span<const char>(c.buffer.data(), c.buffer.size())), c.name);
  }
}

TEST(Replacement, ScansTheWholeTextAndResumesBehindEachReplacement) {
  std::string text = "D:\\1@\\fac0640.c1@";
  replace_all_same_length(std::span<char>(text.data(), text.size()), "1@", "2@");
  EXPECT_EQ(text, "D:\\2@\\fac0640.c2@");
  std::string overlapping = "aaaa";
  replace_all_same_length(std::span<char>(overlapping.data(), overlapping.size()), "aa", "ba");
  EXPECT_EQ(overlapping, "baba");
  std::string at_end = "xx\\pos0";
  replace_all_same_length(std::span<char>(at_end.data(), at_end.size()), "\\pos0", "\\fac0");
  EXPECT_EQ(at_end, "xx\\fac0");
}

}  // namespace
}  // namespace zeq
