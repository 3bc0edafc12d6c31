// The window a user watches while an archive is extracted: the archive, the file in hand and a bar
// by bytes. The extraction runs on the installer's only thread, so the window is kept responsive
// by handling the thread's messages from the extraction's own progress calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zeq::win32 {

class ProgressWindow {
 public:
  ProgressWindow() = default;
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  // Shows the window for one archive (its file name), centred on `owner`, which stays disabled
  // while the window is up, as under a dialog. Without an owner the window is centred on the
  // screen. An open window is reused for the next archive.
  void open(HWND owner, std::wstring_view archive_name);
  bool is_open() const { return window_ != nullptr; }
  // The window, the owner of the questions asked during the extraction (null when closed).
  HWND handle() const { return window_; }

  // The changes are kept and shown at the next refresh.
  void show_file(std::wstring_view name);
  void show_bytes(std::uint64_t done, std::uint64_t total);
  // Shows what changed and handles the waiting messages, at most about 30 times a second, so a
  // large archive is not slowed down by its own window; `now` does it at once.
  void refresh(bool now = false);

  // Gives the owner back its input and removes the window.
  void close();
  // Also frees the font; the next open() makes everything afresh.
  void release();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void lay_out();
  void change_dpi(int dpi, const RECT* suggested);
  void pump_messages();
  void give_owner_back();

  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  bool owner_disabled_ = false;  // by this window, which enables it again
  HWND archive_label_ = nullptr;
  HWND file_label_ = nullptr;
  HWND bar_ = nullptr;
  HFONT font_ = nullptr;
  int font_dpi_ = 0;
  int dpi_ = 96;

  std::wstring file_;
  bool file_changed_ = false;
  int position_ = 0;  // of bar_range
  bool position_changed_ = false;
  DWORD last_refresh_ = 0;
  // A WM_QUIT met while pumping belongs to the installer's own loop: it is posted again on close.
  bool quit_seen_ = false;
  int quit_code_ = 0;
};

}  // namespace zeq::win32
