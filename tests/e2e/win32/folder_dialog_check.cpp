// Checks how the folder dialog module ends (its own sources, as in setup.exe), on a real display
// (Wine's in the tests): a quit met by its loop, whether already waiting or arriving while the
// dialog is on screen, is a cancel and is posted again for the caller's loop; OK confirms the
// folder. Prints "ok - ..." or "FAIL - ..." per check and exits with the number of failures.
#include <windows.h>

#include <string>

#include "check_report.h"
#include "items/module_requests.h"
#include "platform/win32/zeqdlg32.h"

using zeq::checks::check;
using zeq::checks::report_end;

namespace {

// The request as the install procedure makes it.
zeq::FolderDialogRequest request() {
  zeq::FolderDialogRequest block;
  block.set_action("I-O");
  block.set_title("Indique Directorio Instalacao");
  block.set_options("NS");
  block.set_program_file("pos06400.doc");
  block.set_folder("c:\\usr\\zeq");
  return block;
}

// The code of the quit waiting in this thread's queue, taken from it; -1 for none.
int waiting_quit() {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return -1;
  return static_cast<int>(msg.wParam);
}

HWND dialog_window() { return FindWindowW(L"ZeqFolderDialog", nullptr); }

// Timers of the thread, run by the dialog's own loop while it is on screen.
void CALLBACK quit_while_shown(HWND, UINT, UINT_PTR timer, DWORD) {
  if (!dialog_window()) return;  // not on screen yet
  KillTimer(nullptr, timer);
  PostQuitMessage(9);
}

void CALLBACK press_ok(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND window = dialog_window();
  if (!window) return;
  KillTimer(nullptr, timer);
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void check_ending(const char* what, TIMERPROC user, int quit_before, int quit_after, std::string_view action) {
  zeq::FolderDialogRequest block = request();
  zeq::win32::FolderDialog dialog;
  if (quit_before >= 0) PostQuitMessage(quit_before);
  UINT_PTR timer = user ? SetTimer(nullptr, 0, 100, user) : 0;
  dialog.call(block);
  if (timer) KillTimer(nullptr, timer);
  check(block.action() == action, std::string(what) + ": the action is " + std::string(block.action()));
  check(block.folder().substr(0, 10) == "c:\\usr\\zeq", std::string(what) + ": the folder is the one on screen");
  int quit = waiting_quit();
  check(quit == quit_after, std::string(what) + ": the quit waiting afterwards is " + std::to_string(quit));
  check(!dialog_window(), std::string(what) + ": the dialog is gone");
}

}  // namespace

int wmain() {
  check_ending("a quit waiting before the dialog", nullptr, 7, 7, "CAN");
  check_ending("a quit while the dialog is shown", quit_while_shown, -1, 9, "CAN");
  check_ending("OK", press_ok, -1, -1, "I-O");
  return report_end();
}
