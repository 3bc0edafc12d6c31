/*
 * Checks how the installer's message block becomes a request for a message box and how the answer
 * goes back into the same block. block_of fills a block, read_message_request takes title, text,
 * icon and buttons from it, and write_message_reply stores a one-character reply.
 */
#include "platform/sp2/message_request.h"

#include <gtest/gtest.h>

#include "core/windows1252.h"
#include "ui/request_blocks.h"

namespace zeq::sp2 {
namespace {

using namespace zeq::literals;

// Builds a block from cleared bytes. The pads fill the rest of the title and text fields, so a
// case can end its text in blanks or in zero bytes.
MessageBlock block_of(char icon, char button, char default_code, std::string_view title,
                      std::string_view text, char title_pad = ' ', char text_pad = ' ') {
  MessageBlock block;
  block.clear();
  block.set_kind(1);
  block.set_icon(icon);
  block.set_button(button);
  block.set_default_code(default_code);
  block.set_text(MessageBlock::title_offset, MessageBlock::title_width, title, title_pad);
  block.set_text(MessageBlock::text_offset, MessageBlock::text_width, text, text_pad);
  return block;
}

// Either 'n' or 'y' as the button gives a yes/no box, and a default code of 'y' makes yes the
// default. Blanks at the end are dropped, while those in front and inside are kept.
TEST(Sp2MessageRequest, TheFourBoxesOfTheInstaller) {
  struct Case {
    MessageBlock block;
    std::string title, text;
    MessageIcon icon;
    bool yes_no, yes_default;
  } cases[] = {
      {block_of('s', 0, 0, "ZEQ-Software      Erro de Instalação"_w, "Não foi encontrado \"CD de Instalação\""_w),
       std::string("ZEQ-Software      Erro de Instalação"_w), std::string("Não foi encontrado \"CD de Instalação\""_w),
       MessageIcon::stop, false, false},
      {block_of('q', 'n', 'y', "Cancelamento da Instalação"_w, "Pretende cancelar a Instalação?"_w),
       std::string("Cancelamento da Instalação"_w), std::string("Pretende cancelar a Instalação?"_w),
       MessageIcon::question, true, true},
      {block_of('q', 'y', 0, "Q"_w, "T"_w), "Q", "T", MessageIcon::question, true, false},
      // The assembled closing text ends in the zero bytes of the cleared block.
      {block_of('i', 'o', 0, "Fim da Instalação"_w, "Execute  Rodez  em c:\\usr\\zeq   ", ' ', '\0'),
       std::string("Fim da Instalação"_w), "Execute  Rodez  em c:\\usr\\zeq", MessageIcon::information, false,
       false},
      {block_of('x', 'o', 'y', "  lead", " text\0after  "), "  lead", " text", MessageIcon::none, false, true},
  };
  for (const Case& c : cases) {
    auto request = read_message_request(c.block.bytes());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->title, c.title);
    EXPECT_EQ(request->text, c.text);
    EXPECT_EQ(request->icon, c.icon);
    EXPECT_EQ(request->yes_no, c.yes_no);
    EXPECT_EQ(request->yes_is_default, c.yes_default) << c.title;
  }
}

TEST(Sp2MessageRequest, ATitleUpToItsFirstNul) {
  MessageBlock block = block_of('i', 0, 0, "", "x");
  // The explicit length of 10 keeps the NUL and what follows it in the view; made from the plain
  // literal, it would end after "Fim".
  block.set_text(MessageBlock::title_offset, 10, std::string_view("Fim\0 more ", 10));
  EXPECT_EQ(read_message_request(block.bytes())->title, "Fim");
}

TEST(Sp2MessageRequest, ReplyCodesAndShortBlocks) {
  MessageBlock block = block_of('q', 'n', 'y', "t", "x");
  write_message_reply(block.bytes(), MessageAnswer::no);
  EXPECT_EQ(block.reply(), 'n');
  write_message_reply(block.bytes(), MessageAnswer::yes);
  EXPECT_EQ(block.reply(), 'y');
  // No answer has to clear the 'y' left by the call before.
  write_message_reply(block.bytes(), MessageAnswer::none);
  EXPECT_EQ(block.reply(), '\0');

  // One byte less than a full block is already too short to be read.
  std::vector<std::uint8_t> short_block(MessageBlock::size - 1, 0);
  EXPECT_FALSE(read_message_request(short_block));
  write_message_reply(short_block, MessageAnswer::yes);  // nothing written out of bounds
}

}  // namespace
}  // namespace zeq::sp2
