// Checks how the folder dialog module ends (its own sources, as in setup.exe), on a real display
// (Wine's in the tests): a quit met by its loop, whether already waiting or arriving while the
// dialog or the system's folder window opened by its browse button is on screen, is a cancel and
// is posted again for the caller's loop; OK confirms the folder. With the classic folder browser
// (argument "classic": the system has no Vista picker), also what the browser does: it opens at
// the folder of the edit box (or the nearest one that exists), a folder chosen or typed in it
// lands in the edit box, and its cancel leaves the edit box alone. The argument "picker" says the
// system has the Vista picker, which the browse button must then open.
// Prints "ok - ..." or "FAIL - ..." per check and exits with the number of failures.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cwctype>
#include <functional>
#include <string>
#include <vector>

#include "check_report.h"
#include "items/module_requests.h"
#include "platform/win32/zeqdlg32.h"

using zeq::checks::check;
using zeq::checks::report_end;

namespace {

constexpr int id_edit = 101;    // the dialog's edit box
constexpr int id_browse = 102;  // its browse button

// The request as the install procedure makes it.
zeq::FolderDialogRequest request(const char* folder = "c:\\usr\\zeq") {
  zeq::FolderDialogRequest block;
  block.set_action("I-O");
  block.set_title("Indique Directorio Instalacao");
  block.set_options("NS");
  block.set_program_file("pos06400.doc");
  block.set_folder(folder);
  return block;
}

// The code of the quit waiting in this thread's queue, taken from it; -1 for none.
int waiting_quit() {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return -1;
  return static_cast<int>(msg.wParam);
}

HWND dialog_window() { return FindWindowW(L"ZeqFolderDialog", nullptr); }

std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring text_of(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

struct WindowSearch {
  HWND owner = nullptr;
  const wchar_t* class_name = nullptr;
  HWND found = nullptr;
};

BOOL CALLBACK owned_window(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == search->owner) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK child_window(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (lstrcmpiW(name, search->class_name) == 0 && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The system's folder window: a visible window of this thread owned by the dialog.
HWND folder_window() {
  WindowSearch search;
  search.owner = dialog_window();
  if (!search.owner) return nullptr;
  EnumThreadWindows(GetCurrentThreadId(), owned_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND child_of_class(HWND parent, const wchar_t* class_name) {
  WindowSearch search;
  search.class_name = class_name;
  EnumChildWindows(parent, child_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK prompt_window(HWND window, LPARAM data) {
  wchar_t text[128] = {};
  GetWindowTextW(window, text, 128);
  if (lstrcmpW(text, L"Pasta onde o programa vai ser instalado:") != 0) return TRUE;
  *reinterpret_cast<bool*>(data) = true;
  return FALSE;
}

// The classic browser shows the installer's prompt above its tree of folders; the picker has no
// place for one.
bool is_classic_browser(HWND window) {
  bool prompt = false;
  EnumChildWindows(window, prompt_window, reinterpret_cast<LPARAM>(&prompt));
  return prompt && child_of_class(window, WC_TREEVIEWW) != nullptr;
}

std::wstring selected_tree_item(HWND window) {
  HWND tree = child_of_class(window, WC_TREEVIEWW);
  if (!tree) return L"";
  auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item) return L"";
  wchar_t text[MAX_PATH] = {};
  TVITEMW data{};
  data.mask = TVIF_TEXT;
  data.hItem = item;
  data.pszText = text;
  data.cchTextMax = MAX_PATH;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  return text;
}

void click(HWND window, int id) { PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Steps run one after the other by a timer of the thread, which the dialog's loop and the folder
// window's own loop both serve; a step returns false while what it waits for is not there yet.
std::vector<std::function<bool()>> steps;
std::size_t next_step = 0;
unsigned ticks = 0;

void CALLBACK run_steps(HWND, UINT, UINT_PTR timer, DWORD) {
  // Some 20 s at most, so that a step that never comes to pass ends the check rather than hangs.
  if (next_step < steps.size() && ++ticks > 200) {
    check(false, "step " + std::to_string(next_step + 1) + " never came to pass");
    next_step = steps.size();
    if (HWND window = folder_window()) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    if (HWND window = dialog_window()) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  }
  while (next_step < steps.size() && steps[next_step]()) ++next_step;
  if (next_step == steps.size()) KillTimer(nullptr, timer);
}

struct Ending {
  int quit_before = -1;
  int quit_after = -1;
  std::string action;
  std::string folder_start;  // what the folder must begin with (letter case aside)
};

void check_ending(const std::string& what, zeq::FolderDialogRequest block, std::vector<std::function<bool()>> walk,
                  const Ending& expected) {
  zeq::win32::FolderDialog dialog;
  steps = std::move(walk);
  next_step = 0;
  ticks = 0;
  if (expected.quit_before >= 0) PostQuitMessage(expected.quit_before);
  UINT_PTR timer = steps.empty() ? 0 : SetTimer(nullptr, 0, 100, run_steps);
  dialog.call(block);
  if (timer) KillTimer(nullptr, timer);
  check(next_step == steps.size(), what + ": every step was taken (" + std::to_string(next_step) + " of " +
                                       std::to_string(steps.size()) + ")");
  check(block.action() == expected.action, what + ": the action is " + std::string(block.action()));
  std::wstring folder;
  for (char c : block.folder()) folder += static_cast<wchar_t>(static_cast<unsigned char>(c));
  std::wstring start(expected.folder_start.begin(), expected.folder_start.end());
  check(lower(folder).rfind(lower(start), 0) == 0 &&
            (folder.size() == start.size() || folder[start.size()] == L' '),
        what + ": the folder is " + narrow(folder.substr(0, folder.find_last_not_of(L' ') + 1)));
  int quit = waiting_quit();
  check(quit == expected.quit_after, what + ": the quit waiting afterwards is " + std::to_string(quit));
  check(!dialog_window(), what + ": the dialog is gone");
}

// The steps of a user who opens the folder window with the browse button.
std::function<bool()> open_folder_window() {
  return [] {
    HWND window = dialog_window();
    if (!window || !IsWindowVisible(window)) return false;
    click(window, id_browse);
    return true;
  };
}

HWND seen_folder_window = nullptr;

std::function<bool()> folder_window_shown(bool classic, const std::string& what) {
  return [classic, what] {
    HWND window = folder_window();
    if (!window) return false;
    seen_folder_window = window;
    check(is_classic_browser(window) == classic,
          what + ": the browse button opened the " + (is_classic_browser(window) ? "classic browser" : "picker"));
    return true;
  };
}

std::function<bool()> edit_shows(const std::wstring& folder, const std::string& what) {
  return [folder, what] {
    HWND window = dialog_window();
    if (!window || folder_window()) return false;
    std::wstring shown = text_of(GetDlgItem(window, id_edit));
    check(lower(shown) == lower(folder), what + ": the edit box shows " + narrow(shown));
    click(window, IDOK);
    return true;
  };
}

void check_classic_browser() {
  const std::wstring start_folder = L"C:\\zeq-start";
  CreateDirectoryW(start_folder.c_str(), nullptr);

  check_ending("the browser cancelled", request("c:\\zeq-start\\nova"), {
      open_folder_window(), folder_window_shown(true, "the browser cancelled"),
      [] {
        // It opens at the nearest folder of the edit box's that exists.
        HWND window = folder_window();
        std::wstring selected = selected_tree_item(window);
        if (selected.empty()) return false;
        check(lower(selected) == L"zeq-start", "the browser starts at zeq-start, not " + narrow(selected));
        check(text_of(window) == L"Indique Direct\u00f3rio Instala\u00e7\u00e3o",
              "the browser is titled " + narrow(text_of(window)));
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        return true;
      },
      edit_shows(L"c:\\zeq-start\\nova", "the browser cancelled")},
      {-1, -1, "I-O", "c:\\zeq-start\\nova"});

  check_ending("a folder chosen in the browser", request(), {
      open_folder_window(), folder_window_shown(true, "a folder chosen in the browser"),
      [] {
        HWND window = folder_window();
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(L"C:\\windows"));
        return true;
      },
      [] {
        HWND window = folder_window();
        if (lower(selected_tree_item(window)) != L"windows") return false;
        click(window, IDOK);
        return true;
      },
      edit_shows(L"C:\\windows", "a folder chosen in the browser")},
      {-1, -1, "I-O", "C:\\windows"});

  check_ending("a new folder typed into the browser", request(), {
      open_folder_window(), folder_window_shown(true, "a new folder typed into the browser"),
      [] {
        HWND window = folder_window();
        HWND edit = child_of_class(window, L"Edit");
        check(edit != nullptr, "the browser has a box to type a folder into");
        if (!edit) {
          PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
          return true;
        }
        SetWindowTextW(edit, L"C:\\zeq-start\\nova\\pasta");
        click(window, IDOK);
        return true;
      },
      edit_shows(L"C:\\zeq-start\\nova\\pasta", "a new folder typed into the browser")},
      {-1, -1, "I-O", "C:\\zeq-start\\nova\\pasta"});
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring offered = argc > 1 ? argv[1] : L"";
  if (offered != L"classic" && offered != L"picker") {
    std::printf("usage: folder_dialog_check.exe classic|picker (what the system offers)\n");
    return 2;
  }
  bool classic = offered == L"classic";

  check_ending("a quit waiting before the dialog", request(), {}, {7, 7, "CAN", "c:\\usr\\zeq"});
  check_ending("a quit while the dialog is shown", request(), {
      [] {
        if (!dialog_window()) return false;  // not on screen yet
        PostQuitMessage(9);
        return true;
      }},
      {-1, 9, "CAN", "c:\\usr\\zeq"});
  check_ending("OK", request(), {
      [] {
        HWND window = dialog_window();
        if (!window) return false;
        click(window, IDOK);
        return true;
      }},
      {-1, -1, "I-O", "c:\\usr\\zeq"});
  std::string what = std::string("a quit while the ") + (classic ? "browser" : "picker") + " is open";
  check_ending(what, request(), {
      open_folder_window(), folder_window_shown(classic, what),
      [] {
        PostQuitMessage(5);
        return true;
      }},
      {-1, 5, "CAN", "c:\\usr\\zeq"});
  check(seen_folder_window && !IsWindow(seen_folder_window), "the folder window is gone after the quit");
  if (classic) check_classic_browser();
  return report_end();
}
