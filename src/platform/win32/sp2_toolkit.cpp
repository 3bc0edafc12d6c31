#include "platform/win32/sp2_toolkit.h"

#include <windows.h>

#include <string>

#include "core/windows1252.h"
#include "platform/sp2/message_request.h"

namespace zeq::win32 {

namespace {

std::wstring wide(const std::string& cp1252_text) {
  std::u16string text = cp1252::to_utf16(cp1252_text);
  return std::wstring(text.begin(), text.end());
}

constexpr std::int32_t not_available = -1;
constexpr std::int32_t bad_block = -2;

}  // namespace

class Sp2Toolkit::Impl {
 public:
  std::int32_t message_box(std::span<std::uint8_t> block);
  HWND current_window = nullptr;
};

std::int32_t Sp2Toolkit::Impl::message_box(std::span<std::uint8_t> block) {
  auto request = sp2::read_message_request(block);
  if (!request) return bad_block;
  UINT style = MB_SETFOREGROUND;
  switch (request->icon) {
    case sp2::MessageIcon::stop: style |= MB_ICONSTOP; break;
    case sp2::MessageIcon::question: style |= MB_ICONQUESTION; break;
    case sp2::MessageIcon::information: style |= MB_ICONINFORMATION; break;
    case sp2::MessageIcon::none: break;
  }
  if (request->yes_no) {
    style |= MB_YESNO | (request->yes_is_default ? MB_DEFBUTTON1 : MB_DEFBUTTON2);
  } else {
    style |= MB_OK;
  }
  HWND owner = IsWindow(current_window) ? current_window : nullptr;
  if (!owner) style |= MB_TASKMODAL;
  std::wstring title = wide(request->title);
  std::wstring text = wide(request->text);
  int answer = MessageBoxW(owner, text.c_str(), title.c_str(), style);
  switch (answer) {
    case IDYES: sp2::write_message_reply(block, sp2::MessageAnswer::yes); return 0;
    case IDNO: sp2::write_message_reply(block, sp2::MessageAnswer::no); return 0;
    case IDOK: sp2::write_message_reply(block, sp2::MessageAnswer::ok); return 0;
    case 0: sp2::write_message_reply(block, sp2::MessageAnswer::none); return not_available;
    default: sp2::write_message_reply(block, sp2::MessageAnswer::none); return 0;
  }
}

Sp2Toolkit::Sp2Toolkit() : impl_(std::make_unique<Impl>()) {}
Sp2Toolkit::~Sp2Toolkit() = default;

std::int32_t Sp2Toolkit::call(std::int16_t operation, std::span<std::uint8_t> block) {
  switch (operation) {
    case toolkit_op::message_box: return impl_->message_box(block);
    default: return not_available;  // the windows follow in the next step
  }
}

}  // namespace zeq::win32
