#include "platform/win32/message_box.h"

#include <bitset>

namespace zeq::win32 {

namespace {

// The keys the box has seen go down while it is up; a repeat of any other is a key held from
// before, which does not answer the box until it is released. One box at a time: the installer
// has one thread of windows, and a box opens no other.
struct FreshKeys {
  HHOOK hook = nullptr;
  std::bitset<256> pressed_here;
};
FreshKeys fresh_keys;

bool is_repeat(LPARAM lparam) { return (static_cast<DWORD>(lparam) & 0x40000000u) != 0; }

// Called by the box's own loop for each message before the box handles it; nonzero drops it.
LRESULT CALLBACK filter(int code, WPARAM wparam, LPARAM lparam) {
  if (code == MSGF_DIALOGBOX && lparam) {
    const MSG& message = *reinterpret_cast<const MSG*>(lparam);
    const std::size_t key = static_cast<std::size_t>(message.wParam) & 0xFF;
    switch (message.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (fresh_keys.pressed_here.test(key)) break;
        if (is_repeat(message.lParam)) return 1;
        fresh_keys.pressed_here.set(key);
        break;
      case WM_KEYUP:
      case WM_SYSKEYUP:
        if (!fresh_keys.pressed_here.test(key)) return 1;
        fresh_keys.pressed_here.reset(key);
        break;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// What was typed before the box: keys and the characters already made of them.
void drop_typed_ahead() {
  MSG message;
  while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
}

}  // namespace

int message_box(HWND owner, const wchar_t* text, const wchar_t* title, UINT style) {
  drop_typed_ahead();
  const bool outermost = fresh_keys.hook == nullptr;
  if (outermost) {
    fresh_keys.pressed_here.reset();
    fresh_keys.hook = SetWindowsHookExW(WH_MSGFILTER, &filter, nullptr, GetCurrentThreadId());
  }
  const int answer = MessageBoxW(owner, text, title, style);
  if (outermost && fresh_keys.hook) {
    UnhookWindowsHookEx(fresh_keys.hook);
    fresh_keys.hook = nullptr;
  }
  return answer;
}

}  // namespace zeq::win32
