#include "platform/win32/folder_browser.h"

#include <shellapi.h>
#include <shlobj.h>


namespace zeq::win32 {

namespace {

// The classic browser's state, kept through its events.
struct Browser {
  std::wstring title;
  std::wstring start;
  std::wstring selected;               // the selected folder's path; empty for a place with none
  std::wstring selected_name;          // its name as the browser's box shows it
  std::optional<std::wstring> typed;  // a folder typed into the box
};

// The browser on screen and its window's own procedure: one at a time, on the installer's thread.
Browser* shown_browser = nullptr;
WNDPROC browser_procedure = nullptr;

bool is_complete(const std::wstring& folder) {
  bool drive = folder.size() >= 3 && folder[1] == L':' && folder[2] == L'\\';
  bool network = folder.size() >= 2 && folder[0] == L'\\' && folder[1] == L'\\';
  return drive || network;
}

// A name typed into the browser's box: a whole folder as it stands, else one inside the selected.
std::wstring typed_folder(const std::wstring& text, const std::wstring& selected) {
  std::size_t first = text.find_first_not_of(L" \t");
  std::size_t last = text.find_last_not_of(L" \t");
  std::wstring name = first == std::wstring::npos ? std::wstring() : text.substr(first, last - first + 1);
  if (name.empty() || is_complete(name) || selected.empty()) return name;
  return selected + (selected.back() == L'\\' ? L"" : L"\\") + name;
}

BOOL CALLBACK find_edit(HWND window, LPARAM data) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (lstrcmpiW(name, L"Edit") != 0 || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(data) = window;
  return FALSE;
}

// OK with a name typed into the box: the folder typed is the answer, whether it exists or not, on
// every system alike (some browsers take only the selection, others only an existing folder).
LRESULT CALLBACK browser_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (shown_browser && message == WM_COMMAND && LOWORD(wparam) == IDOK) {
    Browser& browser = *shown_browser;
    HWND edit = nullptr;
    EnumChildWindows(window, find_edit, reinterpret_cast<LPARAM>(&edit));
    wchar_t text[MAX_PATH] = {};
    if (edit) GetWindowTextW(edit, text, MAX_PATH);
    std::wstring folder = typed_folder(text, browser.selected);
    if (!folder.empty() && lstrcmpiW(text, browser.selected_name.c_str()) != 0 &&
        lstrcmpiW(folder.c_str(), browser.selected.c_str()) != 0) {
      browser.typed = folder;
      EndDialog(window, IDCANCEL);
      return 0;
    }
  }
  return CallWindowProcW(browser_procedure, window, message, wparam, lparam);
}

int CALLBACK browser_event(HWND window, UINT event, LPARAM value, LPARAM data) {
  Browser& browser = *reinterpret_cast<Browser*>(data);
  switch (event) {
    case BFFM_INITIALIZED:
      SetWindowTextW(window, browser.title.c_str());
      browser_procedure = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(browser_window)));
      if (!browser.start.empty()) {
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(browser.start.c_str()));
      }
      break;
    case BFFM_SELCHANGED: {
      wchar_t path[MAX_PATH];
      bool has_path = SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(value), path);
      browser.selected = has_path ? path : L"";
      SHFILEINFOW file{};
      bool named = SHGetFileInfoW(reinterpret_cast<LPCWSTR>(value), 0, &file, sizeof(file),
                                  SHGFI_PIDL | SHGFI_DISPLAYNAME) != 0;
      browser.selected_name = named ? file.szDisplayName : L"";
      // A place that is no folder of the disk (the computer, the network) cannot be chosen.
      SendMessageW(window, BFFM_ENABLEOK, 0, has_path);
      break;
    }
    case BFFM_VALIDATEFAILEDW: {
      // The name typed is no existing folder (the box's OK above takes it first where it can):
      // the folder dialog takes a folder still to be made.
      std::wstring folder = typed_folder(reinterpret_cast<const wchar_t*>(value), browser.selected);
      if (folder.empty()) return 1;  // nothing typed: the browser stays
      browser.typed = folder;
      return 0;
    }
  }
  return 0;
}

std::optional<std::wstring> browse_classic(HWND owner, const std::wstring& title, const std::wstring& prompt,
                                           const std::wstring& start) {
  Browser browser;
  browser.title = title;
  browser.start = start;
  wchar_t name[MAX_PATH] = {};
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pszDisplayName = name;
  info.lpszTitle = prompt.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_VALIDATE;
  info.lpfn = browser_event;
  info.lParam = reinterpret_cast<LPARAM>(&browser);
  shown_browser = &browser;
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  shown_browser = nullptr;
  // A folder typed ends the browser as a cancel, after which some systems still give the selection.
  if (browser.typed || !chosen) {
    if (chosen) CoTaskMemFree(chosen);
    return browser.typed;
  }
  wchar_t path[MAX_PATH];
  bool has_path = SHGetPathFromIDListW(chosen, path);
  CoTaskMemFree(chosen);
  if (!has_path) return std::nullopt;
  return std::wstring(path);
}

}  // namespace

// The one place where the kind of window is chosen: by what the system offers.
std::optional<std::wstring> choose_folder(HWND owner, const std::wstring& title, const std::wstring& prompt,
                                          const std::wstring& start) {
  std::wstring chosen;
  switch (pick_folder(owner, title, start, chosen)) {
    case PickerAnswer::chosen:
      return chosen;
    case PickerAnswer::cancelled:
      return std::nullopt;
    case PickerAnswer::missing:
      break;
  }
  return browse_classic(owner, title, prompt, start);
}

}  // namespace zeq::win32
