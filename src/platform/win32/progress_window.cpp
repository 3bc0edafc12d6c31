#include "platform/win32/progress_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "core/windows1252.h"
#include "platform/win32/common_controls.h"
#include "platform/win32/dpi.h"
#include "platform/win32/win32_os.h"

namespace zeq::win32 {

namespace {

using namespace zeq::literals;

const wchar_t* const window_class = L"ZeqExtractionProgress";
constexpr auto title = "A instalar ZEQ-Software"_w;
constexpr auto extracting = "A extrair o arquivo "_w;

// The client area at 96 dpi; everything is scaled from it.
constexpr int client_width = 440;
constexpr int client_height = 140;
constexpr int margin = 16;
constexpr int line_height = 20;
constexpr int bar_height = 20;

constexpr int bar_range = 1000;
constexpr DWORD refresh_interval_ms = 33;

constexpr DWORD window_style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD window_ex_style = WS_EX_DLGMODALFRAME;

void register_class(WNDPROC procedure) {
  static bool registered = false;
  if (registered) return;
  initialize_common_controls(ICC_PROGRESS_CLASS);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_APPSTARTING);
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = window_class;
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  registered = RegisterClassExW(&wc) != 0;
}

HWND add_child(HWND parent, const wchar_t* cls, DWORD style) {
  return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// The outer size of the window for its client area at this dpi.
SIZE frame_size(int dpi) {
  RECT frame{0, 0, scale_for_dpi(client_width, dpi), scale_for_dpi(client_height, dpi)};
  AdjustWindowRectEx(&frame, window_style, FALSE, window_ex_style);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

// Centred on the owner, kept inside the work area of the monitor the owner is on.
POINT centred_position(HWND owner, SIZE size) {
  HMONITOR monitor = MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (GetMonitorInfoW(monitor, &info)) work = info.rcWork;
  RECT around = work;
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &around);
  LONG x = around.left + ((around.right - around.left) - size.cx) / 2;
  LONG y = around.top + ((around.bottom - around.top) - size.cy) / 2;
  x = std::max(work.left, std::min(x, work.right - size.cx));
  y = std::max(work.top, std::min(y, work.bottom - size.cy));
  return {x, y};
}

// "12,4 MB de 200,6 MB": megabytes of a million bytes with one decimal after a comma, or
// kilobytes when the whole is less than a megabyte.
std::wstring amount_of(std::uint64_t done, std::uint64_t total) {
  if (total < 1'000'000) {
    auto kilobytes = [](std::uint64_t bytes) { return std::to_wstring((bytes + 500) / 1000) + L" KB"; };
    return kilobytes(done) + L" de " + kilobytes(total);
  }
  auto megabytes = [](std::uint64_t bytes) {
    const std::uint64_t tenths = (bytes + 50'000) / 100'000;
    return std::to_wstring(tenths / 10) + L"," + std::to_wstring(tenths % 10) + L" MB";
  };
  return megabytes(done) + L" de " + megabytes(total);
}

}  // namespace

ProgressWindow::~ProgressWindow() { release(); }

void ProgressWindow::open(HWND owner) {
  if (window_) return;
  register_class(&ProgressWindow::procedure);
  owner_ = owner && IsWindow(owner) ? owner : nullptr;
  dpi_ = dpi_for(owner_);
  SIZE size = frame_size(dpi_);
  POINT at = centred_position(owner_, size);
  window_ = CreateWindowExW(window_ex_style, window_class, wide(title).c_str(), window_style, at.x, at.y, size.cx,
                            size.cy, owner_, nullptr, GetModuleHandleW(nullptr), this);
  if (!window_) return;
  archive_label_ = add_child(window_, L"STATIC", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS);
  file_label_ = add_child(window_, L"STATIC", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS);
  amount_label_ = add_child(window_, L"STATIC", SS_LEFT | SS_NOPREFIX);
  bar_ = add_child(window_, PROGRESS_CLASSW, 0);
  SendMessageW(bar_, PBM_SETRANGE32, 0, bar_range);
  // A window centred on another monitor than the owner's takes that monitor's dpi.
  int window_dpi = dpi_for(window_);
  if (window_dpi != dpi_) {
    dpi_ = window_dpi;
    SIZE scaled = frame_size(dpi_);
    SetWindowPos(window_, nullptr, 0, 0, scaled.cx, scaled.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  change_dpi(dpi_, nullptr);
  // EnableWindow tells whether the owner was disabled already (by a dialog of its own).
  owner_disabled_ = owner_ && !EnableWindow(owner_, FALSE);
  ShowWindow(window_, SW_SHOW);
  // What the window showed before it made way is shown again.
  texts_changed_ = true;
  position_changed_ = true;
  refresh(true);
}

void ProgressWindow::show_archive(std::size_t number, std::size_t count, std::wstring_view name) {
  archive_ = wide(extracting) + std::to_wstring(number) + L" de " + std::to_wstring(count) + L": ";
  archive_ += name;
  file_.clear();
  texts_changed_ = true;
}

void ProgressWindow::show_file(std::wstring_view name) {
  file_.assign(name);
  std::replace(file_.begin(), file_.end(), L'/', L'\\');
  texts_changed_ = true;
}

void ProgressWindow::show_bytes(std::uint64_t done, std::uint64_t total) {
  done = std::min(done, total);
  std::wstring amount = amount_of(done, total);
  if (amount != amount_) {
    amount_ = std::move(amount);
    texts_changed_ = true;
  }
  int position = total == 0 ? 0 : static_cast<int>(done * bar_range / total);
  if (position != position_) {
    position_ = position;
    position_changed_ = true;
  }
}

void ProgressWindow::refresh(bool now) {
  if (!window_) return;
  // The tick count wraps after 49 days; the difference of two, taken unsigned, does not.
  DWORD tick = GetTickCount();
  if (!now && tick - last_refresh_ < refresh_interval_ms) return;
  last_refresh_ = tick;
  if (texts_changed_) {
    SetWindowTextW(archive_label_, archive_.c_str());
    SetWindowTextW(file_label_, file_.c_str());
    SetWindowTextW(amount_label_, amount_.c_str());
    texts_changed_ = false;
  }
  if (position_changed_) {
    SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(position_), 0);
    position_changed_ = false;
  }
  pump_messages();
  if (window_) UpdateWindow(window_);
}

void ProgressWindow::pump_messages() {
  if (quit_seen_) return;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit_seen_ = true;
      quit_code_ = static_cast<int>(message.wParam);
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void ProgressWindow::close() {
  if (window_) {
    // The owner first, so that Windows gives it the activation the window leaves.
    give_owner_back();
    DestroyWindow(window_);  // WM_NCDESTROY forgets the handles
  }
  owner_ = nullptr;
  if (quit_seen_) {
    quit_seen_ = false;
    PostQuitMessage(quit_code_);
  }
}

void ProgressWindow::give_owner_back() {
  if (owner_ && owner_disabled_ && IsWindow(owner_)) EnableWindow(owner_, TRUE);
  owner_disabled_ = false;
}

void ProgressWindow::release() {
  close();
  if (font_) DeleteObject(font_);
  font_ = nullptr;
  font_dpi_ = 0;
}

void ProgressWindow::change_dpi(int dpi, const RECT* suggested) {
  dpi_ = dpi;
  if (suggested) {
    SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The font outlives the window, for the window shown again after making way; each new window's
  // labels are given it.
  HFONT old_font = nullptr;
  if (!font_ || font_dpi_ != dpi) {
    old_font = font_;
    font_ = message_font(dpi);
    font_dpi_ = dpi;
  }
  for (HWND child : {archive_label_, file_label_, amount_label_}) {
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  if (old_font) DeleteObject(old_font);
  lay_out();
}

void ProgressWindow::lay_out() {
  auto s = [this](int value) { return scale_for_dpi(value, dpi_); };
  const int width = client_width - 2 * margin;
  MoveWindow(archive_label_, s(margin), s(16), s(width), s(line_height), TRUE);
  MoveWindow(file_label_, s(margin), s(42), s(width), s(line_height), TRUE);
  MoveWindow(amount_label_, s(margin), s(68), s(width), s(line_height), TRUE);
  MoveWindow(bar_, s(margin), s(client_height - margin - bar_height), s(width), s(bar_height), TRUE);
}

LRESULT CALLBACK ProgressWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_CLOSE:
      // An extraction cannot be stopped halfway: the files are put in place only at its end.
      return 0;
    case dpi_changed_message:
      self->change_dpi(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_SETCURSOR:
      // The work goes on behind the window: the arrow with the hourglass says so.
      if (LOWORD(lparam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
        return TRUE;
      }
      break;
    case WM_NCDESTROY:
      // Also reached when the owner is destroyed under the window.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (self->window_ == window) {
        self->give_owner_back();
        self->window_ = nullptr;
        self->archive_label_ = self->file_label_ = self->amount_label_ = self->bar_ = nullptr;
        self->owner_ = nullptr;
      }
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace zeq::win32
