/*
 * Copies the fixed-width members of a message block into a request, and puts the answer back as a
 * single reply byte. Both directions test the block size first, so the member offsets need no
 * further checks.
 */
#include "platform/sp2/message_request.h"

#include <string_view>

#include "ui/message_codes.h"
#include "ui/request_blocks.h"

namespace zeq::sp2 {

namespace {

// The NUL cut comes before the blank cut, so "Setup  " followed by a NUL and leftovers gives
// "Setup". A member of blanks alone gives an empty string.
std::string up_to_nul_and_last_non_blank(std::string_view member) {
  std::size_t nul = member.find('\0');
  if (nul != std::string_view::npos) member = member.substr(0, nul);
  std::size_t last = member.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view() : member.substr(0, last + 1));
}

}  // namespace

std::optional<MessageRequest> read_message_request(std::span<const std::uint8_t> block) {
  if (block.size() < MessageBlock::size) return std::nullopt;
  // The view points into the block; the helper copies what it keeps, so the request does not
  // depend on the block afterwards.
  auto text_at = [&](std::size_t offset, std::size_t width) {
    return std::string_view(reinterpret_cast<const char*>(block.data()) + offset, width);
  };
  MessageRequest request;
  request.title = up_to_nul_and_last_non_blank(text_at(MessageBlock::title_offset, MessageBlock::title_width));
  request.text = up_to_nul_and_last_non_blank(text_at(MessageBlock::text_offset, MessageBlock::text_width));
  auto code_at = [&](std::size_t offset) { return static_cast<char>(block[offset]); };
  switch (meaning_of<BoxIcon>(code_at(MessageBlock::icon_offset))) {
    case BoxIcon::stop: request.icon = MessageIcon::stop; break;
    case BoxIcon::question: request.icon = MessageIcon::question; break;
    case BoxIcon::information: request.icon = MessageIcon::information; break;
    case BoxIcon::none: request.icon = MessageIcon::none; break;
  }
  const BoxButton button = meaning_of<BoxButton>(code_at(MessageBlock::button_offset));
  request.yes_no = button == BoxButton::no || button == BoxButton::yes;
  // Read whatever the button code is, so it can be true for a box with OK alone.
  request.yes_is_default =
      meaning_of<BoxButton>(code_at(MessageBlock::default_offset)) == BoxButton::yes;
  return request;
}

void write_message_reply(std::span<std::uint8_t> block, MessageAnswer answer) {
  if (block.size() < MessageBlock::size) return;
  // Stays in force for an answer of none, so the reply byte is overwritten in that case too.
  BoxReply reply = BoxReply::none;
  if (answer == MessageAnswer::yes || answer == MessageAnswer::ok) reply = BoxReply::yes;
  if (answer == MessageAnswer::no) reply = BoxReply::no;
  block[MessageBlock::reply_offset] = static_cast<std::uint8_t>(flag_of(reply));
}

}  // namespace zeq::sp2
