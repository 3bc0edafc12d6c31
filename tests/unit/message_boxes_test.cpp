/*
 * Checks that ask puts each folder question to the toolkit as a single message box and returns the
 * scripted reply unchanged. Both questions run with three replies, six rounds in all, each on a
 * new Harness so that no journal or block carries over. The block the toolkit recorded is then
 * compared at its raw offsets.
 */
#include "ui/message_boxes.h"

#include <gtest/gtest.h>

#include <string>

#include "core/windows1252.h"
#include "support/fakes.h"
#include "support/texts.h"

namespace zeq {
namespace {

using namespace zeq::literals;
using testing::Harness;
using testing::padded;
using testing::ScriptedToolkit;

// The two questions of the folder dialog: every member of the block as the toolkit receives it,
// fixed texts padded with blanks, and the reply handed back as it came.
TEST(MessageBoxes, QuestionsFillTheBlockAndReturnTheReply) {
  // button is the byte expected at button_offset; it differs between the questions, while the
  // default stays 'y' for both.
  struct Case {
    Question question;
    char button;
    std::string title, text;
  } cases[] = {
      {Question::cancel_installation, 'n', std::string("Cancelamento da Instalação"_w),
       std::string("Pretende cancelar a Instalação?"_w)},
      {Question::repeat_folder, 'y', std::string("Não indicou directório de Instalação"_w),
       std::string("Pretende repetir directório de Instalação"_w)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // The zero byte is neither answer, and must come back as it is rather than turn into the
    // default.
    for (char reply : {'y', 'n', '\0'}) {
      Harness h;
      // The recorded block must hold 0 here, so this stale 'x' shows whether the reply is cleared
      // before the call.
      h.run->ui.message_block.set_reply('x');  // left from an earlier box
      h.toolkit.script({ScriptedToolkit::reply(reply)});
      EXPECT_EQ(ask(*h.run, c.question), reply);
      const testing::Lines calls = testing::lines_of(h.journal, {"toolkit "});
      // Asserted, because the lines below index the first call.
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_TRUE(calls[0].starts_with("toolkit message box")) << calls[0];
      const auto& block = h.toolkit.message_blocks[0];
      EXPECT_EQ(le::load16(std::span<const std::uint8_t>(block).subspan(2, 2)), 12);
      EXPECT_EQ(le::load16(std::span<const std::uint8_t>(block).subspan(MessageBlock::kind_offset, 2)), 1);
      EXPECT_EQ(block[MessageBlock::icon_offset], 'q');
      EXPECT_EQ(block[MessageBlock::button_offset], c.button);
      EXPECT_EQ(block[MessageBlock::default_offset], 'y');
      EXPECT_EQ(block[MessageBlock::reply_offset], 0);
      const auto* chars = reinterpret_cast<const char*>(block.data());
      // Built with an explicit length, so the trailing blanks are compared too.
      EXPECT_EQ(std::string(chars + MessageBlock::title_offset, 60), padded(c.title, 60));
      EXPECT_EQ(std::string(chars + MessageBlock::text_offset, 180), padded(c.text, 180));
      EXPECT_EQ(h.run->return_code, 1000 + toolkit_op::message_box);
    }
  }
}

}  // namespace
}  // namespace zeq
