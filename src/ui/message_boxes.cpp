/*
 * Puts one message box at a time into the run's shared message block, has the toolkit show it and
 * reads the reply character back out of the same block. The public functions only choose the
 * values of a box and hand them to show, which clears the block first so that nothing of an
 * earlier box is left in it. Only ask passes the reply on; the other functions drop it.
 */
#include "ui/message_boxes.h"

#include "core/windows1252.h"
#include "ui/message_codes.h"

namespace zeq {

using namespace literals;

namespace {

// Every box is of kind 1 but the closing message, whose text is the longest.
constexpr std::int16_t plain_box = 1;
constexpr std::int16_t closing_box = 2;

// Filled by position from the brace lists below. The button and its default have the same type, so
// swapping the two still compiles.
struct BoxValues {
  std::int16_t kind;
  BoxIcon icon;
  BoxButton button;
  BoxButton default_button;
  std::string_view title;
  std::string_view text;
};

// In Windows-1252 an accented letter is one byte, so it takes one position of the block's fixed
// widths.
constexpr auto cd_error_title = "ZEQ-Software      Erro de Instalação"_w;
constexpr auto cd_error_text = "Não foi encontrado \"CD de Instalação\""_w;
constexpr auto cancel_title = "Cancelamento da Instalação"_w;
constexpr auto cancel_text = "Pretende cancelar a Instalação?"_w;
constexpr auto repeat_title = "Não indicou directório de Instalação"_w;
constexpr auto repeat_text = "Pretende repetir directório de Instalação"_w;
constexpr auto closing_title = "Fim da Instalação"_w;
constexpr auto recovery_title = "Instalação Interrompida"_w;
constexpr auto running_title = "Instalação em Curso"_w;

// Fills the block the one way every box is filled and shows it. A fixed text is padded with
// blanks; an assembled one keeps the zero bytes of the cleared block.
char show(UiContext& run, const BoxValues& box, char text_pad) {
  MessageBlock& block = run.ui.message_block;
  block.clear();
  block.set_kind(box.kind);
  block.set_icon(flag_of(box.icon));
  block.set_button(flag_of(box.button));
  block.set_default_code(flag_of(box.default_button));
  // The title gets blanks in every box; only the padding of the text varies.
  block.set_text(MessageBlock::title_offset, MessageBlock::title_width, box.title, ' ');
  block.set_text(MessageBlock::text_offset, MessageBlock::text_width, box.text, text_pad);
  run.toolkit.message_box(block);
  return block.reply();
}

}  // namespace

void show_cd_error(UiContext& run) {
  show(run, {plain_box, BoxIcon::stop, BoxButton::none, BoxButton::none, cd_error_title, cd_error_text}, ' ');
}

char ask(UiContext& run, Question question) {
  if (question == Question::cancel_installation) {
    return show(run, {plain_box, BoxIcon::question, BoxButton::no, BoxButton::yes, cancel_title, cancel_text}, ' ');
  }
  // "n" and "y" as button code both ask Yes or No, and both questions default to Yes.
  return show(run, {plain_box, BoxIcon::question, BoxButton::yes, BoxButton::yes, repeat_title, repeat_text}, ' ');
}

void show_closing_message(UiContext& run, std::string_view text) {
  show(run, {closing_box, BoxIcon::information, BoxButton::ok, BoxButton::none, closing_title, text}, '\0');
}

}  // namespace zeq

namespace zeq {

// Shares its title with the CD error; only the text differs.
void show_installation_error(UiContext& run, std::string_view text) {
  show(run, {plain_box, BoxIcon::stop, BoxButton::none, BoxButton::none, cd_error_title, text}, '\0');
}

void show_recovery_message(UiContext& run, std::string_view text) {
  show(run, {plain_box, BoxIcon::information, BoxButton::ok, BoxButton::none, recovery_title, text}, '\0');
}

void show_recovery_refusal(UiContext& run, std::string_view text) {
  show(run, {plain_box, BoxIcon::stop, BoxButton::none, BoxButton::none, recovery_title, text}, '\0');
}

void show_installation_running(UiContext& run, std::string_view text) {
  show(run, {plain_box, BoxIcon::stop, BoxButton::none, BoxButton::none, running_title, text}, '\0');
}

}  // namespace zeq
