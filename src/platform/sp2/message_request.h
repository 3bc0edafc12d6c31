// The message box as the toolkit shows it: read from the installer's message block, answered
// with a reply code written back into it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zeq::sp2 {

enum class MessageIcon { none, stop, question, information };

struct MessageRequest {
  std::string title;  // Windows-1252
  std::string text;   // Windows-1252
  MessageIcon icon = MessageIcon::none;
  bool yes_no = false;          // Yes and No, else OK alone
  bool yes_is_default = false;  // only meaningful with yes_no
};

// Title: up to its first NUL, then up to its last non-blank. Text: the same. Icon "s" stop, "q"
// question, "i" information; button code "n" or "y" asks Yes or No; default code "y" makes Yes
// the default. Nothing when the block is too short to be a message block.
std::optional<MessageRequest> read_message_request(std::span<const std::uint8_t> block);

enum class MessageAnswer { yes, no, ok, none };

// "y" for Yes (and for OK), "n" for No, a zero byte when the box gave no answer.
void write_message_reply(std::span<std::uint8_t> block, MessageAnswer answer);

}  // namespace zeq::sp2
