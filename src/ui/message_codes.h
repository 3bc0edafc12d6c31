// The one-character codes of a message box: the icon, the button and default codes the installer
// writes, and the reply code the toolkit writes back. A code not written stays a zero byte.
#pragma once

namespace zeq {

enum class BoxIcon { none, stop, question, information };

constexpr BoxIcon box_icon_of(char code) {
  switch (code) {
    case 's': return BoxIcon::stop;
    case 'q': return BoxIcon::question;
    case 'i': return BoxIcon::information;
    default: return BoxIcon::none;
  }
}

constexpr char flag_of(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::stop: return 's';
    case BoxIcon::question: return 'q';
    case BoxIcon::information: return 'i';
    case BoxIcon::none: break;
  }
  return '\0';
}

// A button by its letter, "y" Yes, "n" No, "o" OK. As the button code, "y" or "n" makes a box that
// asks Yes or No and "o" one with OK alone; as the default code, "y" makes Yes the default.
enum class BoxButton { none, yes, no, ok };

constexpr BoxButton box_button_of(char code) {
  switch (code) {
    case 'y': return BoxButton::yes;
    case 'n': return BoxButton::no;
    case 'o': return BoxButton::ok;
    default: return BoxButton::none;
  }
}

constexpr char flag_of(BoxButton button) {
  switch (button) {
    case BoxButton::yes: return 'y';
    case BoxButton::no: return 'n';
    case BoxButton::ok: return 'o';
    case BoxButton::none: break;
  }
  return '\0';
}

// The answer: "y" Yes, "n" No; anything else is a box closed without either.
enum class BoxReply { none, yes, no };

constexpr BoxReply box_reply_of(char code) {
  if (code == 'y') return BoxReply::yes;
  if (code == 'n') return BoxReply::no;
  return BoxReply::none;
}

constexpr char flag_of(BoxReply reply) {
  switch (reply) {
    case BoxReply::yes: return 'y';
    case BoxReply::no: return 'n';
    case BoxReply::none: break;
  }
  return '\0';
}

}  // namespace zeq
