// The window a user watches while the archives of an installation are extracted: the archive in
// hand and its place among them, the file in hand, one bar for the bytes of every archive and
// how many of them are done. It stays up from one archive to the next. The extraction runs on
// the installer's only thread of windows, so the window is kept responsive by handling the
// thread's messages from the extraction's own progress calls.
#pragma once

#include <windows.h>

#include <cstddef>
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

  // Shows the window centred on `owner`, which stays disabled while the window is up, as under a
  // dialog. Without an owner the window is centred on the screen. An open window stays as it is.
  void open(HWND owner);
  bool is_open() const { return window_ != nullptr; }
  // The window, the owner of the questions asked during the extraction (null when closed).
  HWND handle() const { return window_; }

  // The changes are kept and shown at the next refresh.
  // The archive in hand (its file name), the `number`th of `count`.
  void show_archive(std::size_t number, std::size_t count, std::wstring_view name);
  void show_file(std::wstring_view name);
  // Bytes of all the archives done, of all of them.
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
  HWND amount_label_ = nullptr;
  HWND bar_ = nullptr;
  HFONT font_ = nullptr;
  int font_dpi_ = 0;
  int dpi_ = 96;

  std::wstring archive_;
  std::wstring file_;
  std::wstring amount_;
  bool texts_changed_ = false;
  int position_ = 0;  // of bar_range
  bool position_changed_ = false;
  DWORD last_refresh_ = 0;
  // A WM_QUIT met while pumping belongs to the installer's own loop: it is posted again on close.
  bool quit_seen_ = false;
  int quit_code_ = 0;
};

}  // namespace zeq::win32
