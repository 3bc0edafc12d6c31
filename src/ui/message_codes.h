// The one-character codes of a message box: the icon, the button and default codes the installer
// writes, and the reply code the toolkit writes back. A code not written stays a zero byte.
#pragma once

#include "core/stored_code.h"

namespace zeq {

enum class BoxIcon { none, stop, question, information };
template <>
struct StoredCode<BoxIcon> {
  static constexpr CodeTable<BoxIcon, 3> table = {
      {{{BoxIcon::stop, 's'}, {BoxIcon::question, 'q'}, {BoxIcon::information, 'i'}}},
      BoxIcon::none};
};

// A button by its letter, "y" Yes, "n" No, "o" OK. As the button code, "y" or "n" makes a box that
// asks Yes or No and "o" one with OK alone; as the default code, "y" makes Yes the default.
enum class BoxButton { none, yes, no, ok };
template <>
struct StoredCode<BoxButton> {
  static constexpr CodeTable<BoxButton, 3> table = {
      {{{BoxButton::yes, 'y'}, {BoxButton::no, 'n'}, {BoxButton::ok, 'o'}}}, BoxButton::none};
};

// The answer: "y" Yes, "n" No; anything else is a box closed without either.
enum class BoxReply { none, yes, no };
template <>
struct StoredCode<BoxReply> {
  static constexpr CodeTable<BoxReply, 2> table = {{{{BoxReply::yes, 'y'}, {BoxReply::no, 'n'}}},
                                                   BoxReply::none};
};

}  // namespace zeq
