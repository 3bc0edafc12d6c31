/*
 * Shows the window that asks for the installation folder and leaves the answer in the caller's
 * request. The call builds the window and its controls, then runs its own message loop until the
 * window procedure marks the shared state as done. That state lives on the stack of the call, and
 * the window reaches it through a pointer in its user data, so the window is destroyed before the
 * call returns. OK stores the folder once it passes the checks; a cancel, a close or a quit sets
 * the action "CAN" instead. While the user types, a note under the field tells what the folder
 * holds.
 */
#include "platform/win32/zeqdlg32.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "core/fixed_text.h"
#include "core/windows1252.h"
#include "platform/win32/dpi.h"
#include "platform/win32/message_box.h"
#include "platform/win32/folder_browser.h"

namespace zeq::win32 {

namespace {

using namespace zeq::literals;

// The longest folder for which every path the installation builds from it (the folder plus
// "\pos06400.doc") still fits the 80 characters of its buffer.
constexpr std::size_t longest_folder = 67;

// These ids keep clear of IDOK (1) and IDCANCEL (2), which share the same WM_COMMAND switch.
constexpr int id_label = 100;
constexpr int id_edit = 101;
constexpr int id_browse = 102;
constexpr int id_note = 103;

const wchar_t* const window_class = L"ZeqFolderDialog";
// Above the folder, in the dialog and in the classic folder browser.
constexpr std::string_view folder_prompt = "Pasta onde o programa vai ser instalado:";

// The copy unit by unit is right because wchar_t holds one UTF-16 unit on Windows.
std::wstring wide(std::string_view cp1252_text) {
  std::u16string text = cp1252::to_utf16(cp1252_text);
  return std::wstring(text.begin(), text.end());
}

// The buffer has one place more than the text, since GetWindowTextW also writes a closing null:
// "c:\zeq" has length 6 and needs 7. The last resize drops that null again.
std::wstring window_text(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Text made of blanks and tabs alone comes back empty.
std::wstring trim(std::wstring text) {
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.pop_back();
  std::size_t first = text.find_first_not_of(L" \t");
  return first == std::wstring::npos ? std::wstring() : text.substr(first);
}

bool folder_exists(const std::wstring& folder) {
  // The failure value has every bit set, the directory bit included, so it must be ruled out
  // before that bit is tested.
  DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder itself when it exists, else its nearest existing parent, else nothing.
std::wstring nearest_existing_folder(std::wstring folder) {
  while (!folder.empty()) {
    if (folder_exists(folder)) return folder;
    std::size_t cut = folder.find_last_of(L"\\/");
    if (cut == std::wstring::npos) break;
    // The root is the last candidate, so this branch leaves the loop either way; cutting "c:\"
    // again would give the same text for ever.
    if (cut <= 2) {  // "c:\" keeps its backslash
      folder = folder.substr(0, cut + 1);
      if (folder_exists(folder)) return folder;
      break;
    }
    folder.resize(cut);
  }
  return {};
}

// Shared by the call and the window procedure. The request belongs to the caller, the font to the
// call. Setting done ends the message loop; cancelled tells which way it ended.
struct DialogState {
  FolderDialogRequest* request = nullptr;
  std::wstring program_file;
  HFONT font = nullptr;
  bool done = false;
  bool cancelled = false;
  int dpi = 96;
};

// Positions and sizes are written for 96 dpi: at 144 dpi, 16 becomes 24.
int scaled(const DialogState& state, int value) { return MulDiv(value, state.dpi, 96); }

void show_refusal(HWND owner, std::string_view text) {
  message_box(owner, wide(text).c_str(), wide("Indique Directório Instalação"_w).c_str(),
              MB_OK | MB_ICONWARNING);
}

// A folder the installation can use as it stands: one that begins with a drive letter and its
// root ("c:\"), or a network name ("\\server"). A relative or drive-relative one would be taken
// against whatever folder is current, the CD's.
bool is_complete_folder(std::string_view folder) {
  // The cast matters: isalpha is undefined for a negative char, which an accented letter can be.
  // "c:\zeq" passes, while "c:zeq" and "zeq" do not.
  bool drive = folder.size() >= 3 && std::isalpha(static_cast<unsigned char>(folder[0])) &&
               folder[1] == ':' && folder[2] == '\\';
  bool network = folder.size() >= 3 && folder[0] == '\\' && folder[1] == '\\';
  return drive || network;
}

// Checks the typed folder; says why when it cannot be used.
bool accept_folder(HWND window, DialogState& state) {
  std::wstring typed = trim(window_text(GetDlgItem(window, id_edit)));
  std::u16string typed16(typed.begin(), typed.end());
  std::optional<std::string> folder = cp1252::from_utf16(typed16);
  HWND edit = GetDlgItem(window, id_edit);
  // An empty field is refused here too, being shorter than three characters. A name that could not
  // be converted skips this check and gets its own message below.
  if (folder && !is_complete_folder(*folder)) {
    show_refusal(window, "Indique a pasta completa, a começar pela letra da unidade "
                         "(por exemplo c:\\usr\\zeq) ou por \\\\ numa pasta da rede."_w);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return false;
  }
  if (!folder) {
    show_refusal(window, "O nome da pasta tem caracteres que a instalação não pode usar. "
                         "Escolha um nome só com letras portuguesas, algarismos e sinais comuns."_w);
  } else if (folder->size() > longest_folder) {
    // One byte is one character in Windows-1252, so size() counts characters: 67 plus the 13 of
    // "\pos06400.doc" makes 80.
    show_refusal(window, "O nome da pasta é demasiado longo. Use no máximo 67 caracteres."_w);
    folder.reset();
  } else if (folder->find_first_of("<>\"|?*") != std::string::npos ||
             (folder->find(':') != std::string::npos && folder->find(':') != 1) ||
             std::any_of(folder->begin(), folder->end(), [](char c) { return static_cast<unsigned char>(c) < 32; })) {
    show_refusal(window, "O nome da pasta não pode ter os caracteres < > \" | ? * nem \":\" "
                         "fora da letra da unidade."_w);
    folder.reset();
  }
  // The refusals above meet here: the whole text is selected, ready to be typed over, and the
  // request stays untouched.
  if (!folder) {
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return false;
  }
  state.request->set_folder(*folder);
  return true;
}

// Runs on each change of the field, so it just informs and refuses nothing. A folder that exists
// without the program file gives an empty note, which also clears an earlier one.
void update_note(HWND window, DialogState& state) {
  std::wstring folder = trim(window_text(GetDlgItem(window, id_edit)));
  std::wstring note;
  if (!folder.empty() && !state.program_file.empty()) {
    std::wstring program = folder;
    // A root such as "c:\" already ends in a backslash and gets no second one.
    if (program.back() != L'\\') program += L'\\';
    program += state.program_file;
    if (GetFileAttributesW(program.c_str()) != INVALID_FILE_ATTRIBUTES) {
      note = wide("Esta pasta já tem uma instalação, que será actualizada."_w);
    } else if (!folder_exists(folder)) {
      note = wide("A pasta será criada."_w);
    }
  }
  SetWindowTextW(GetDlgItem(window, id_note), note.c_str());
}

// Giving up the browser leaves the field as it was. A chosen folder goes into the field, whose
// EN_CHANGE refreshes the note, and is checked like a typed one when OK is pressed.
void browse(HWND window) {
  HWND edit = GetDlgItem(window, id_edit);
  std::wstring start = nearest_existing_folder(trim(window_text(edit)));
  std::optional<std::wstring> chosen =
      choose_folder(window, wide("Indique Directório Instalação"_w), wide(folder_prompt), start);
  if (chosen) SetWindowTextW(edit, chosen->c_str());
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
}

LRESULT CALLBACK dialog_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_NCCREATE has stored the pointer, hence the tests for it below.
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      // DefWindowProcW must still handle this message: returning 0 here would make the creation of
      // the window fail.
      break;
    }
    case WM_COMMAND:
      if (!state) break;
      switch (LOWORD(wparam)) {
        case IDOK:
          // A refused folder leaves done unset, so the window stays open for another try.
          if (accept_folder(window, *state)) state->done = true;
          return 0;
        case IDCANCEL:
          state->cancelled = true;
          state->done = true;
          return 0;
        case id_browse:
          browse(window);
          return 0;
        case id_edit:
          if (HIWORD(wparam) == EN_CHANGE) update_note(window, *state);
          return 0;
      }
      break;
    case WM_CLOSE:
      // Returning without DefWindowProcW keeps the window alive; the call destroys it after its
      // loop has ended.
      if (state) {
        state->cancelled = true;
        state->done = true;
      }
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
      // The labels get the same background as the window. The brush belongs to the system and must
      // not be deleted.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The class stays registered for later calls, so the flag lets the registration run once.
void register_class() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = dialog_procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = window_class;
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  RegisterClassExW(&wc);
  registered = true;
}

// Takes 96 dpi units and scales them. For a child window the menu parameter carries the control's
// id.
HWND add_control(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, int id,
                 int x, int y, int w, int h, const DialogState& state, DWORD ex_style = 0) {
  HWND control = CreateWindowExW(ex_style, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                                 scaled(state, x), scaled(state, y), scaled(state, w), scaled(state, h),
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  // The control uses the font without owning it, so the font must outlive every control.
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), TRUE);
  return control;
}

}  // namespace

// Returns 0 whatever the user did; the caller learns the outcome from the request.
std::int32_t FolderDialog::call(FolderDialogRequest& request) {
  register_class();
  DialogState state;
  state.request = &request;
  state.program_file = wide(trim_blanks(request.program_file()));
  HWND owner = GetForegroundWindow();
  DWORD owner_process = 0;
  if (owner) GetWindowThreadProcessId(owner, &owner_process);
  // The foreground window may belong to another program, which must be neither owner nor disabled
  // below.
  if (owner_process != GetCurrentProcessId()) owner = nullptr;
  state.dpi = dpi_for(owner);
  state.font = message_font(state.dpi);

  const int width = 460, height = 170;
  RECT frame{0, 0, scaled(state, width), scaled(state, height)};
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  // The size above is that of the inside; this adds the borders and the caption. The left and top
  // become negative, hence the subtractions.
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
  int frame_width = frame.right - frame.left, frame_height = frame.bottom - frame.top;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Centred on the owner when there is one, else on the work area: a frame 466 wide in 1920 starts
  // at 727.
  if (owner) GetWindowRect(owner, &work);
  int x = work.left + ((work.right - work.left) - frame_width) / 2;
  int y = work.top + ((work.bottom - work.top) - frame_height) / 2;

  std::wstring title = wide(trim_blanks(request.title()));
  HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_TOPMOST, window_class,
                                title.c_str(), style, x, y, frame_width, frame_height, owner, nullptr,
                                GetModuleHandleW(nullptr), &state);
  // Without its window the loop below would wait for ever with nothing on screen: say so and
  // answer as a cancel, the folder never having been confirmed.
  if (!window) {
    show_refusal(owner, "Não foi possível abrir a janela para indicar a pasta de instalação."_w);
    DeleteObject(state.font);
    request.set_action("CAN");
    return 0;
  }
  add_control(window, L"STATIC", wide(folder_prompt), 0, id_label, 16, 16,
              428, 20, state);
  HWND edit = add_control(window, L"EDIT", wide(trim_blanks(request.folder())),
                          WS_TABSTOP | ES_AUTOHSCROLL, id_edit, 16, 40, 330, 24, state, WS_EX_CLIENTEDGE);
  // Well above the 67 allowed, so a folder that is too long is refused with a message, not
  // silently cut while typing.
  SendMessageW(edit, EM_SETLIMITTEXT, 200, 0);
  add_control(window, L"BUTTON", wide("Procurar..."_w), WS_TABSTOP | BS_PUSHBUTTON, id_browse, 354, 39,
              90, 26, state);
  add_control(window, L"STATIC", L"", 0, id_note, 16, 72, 428, 20, state);
  add_control(window, L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 262, 124, 88, 28, state);
  add_control(window, L"BUTTON", wide("Cancelar"_w), WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, 356, 124, 88,
              28, state);
  update_note(window, state);

  // Remembers the success, because only a successful CoInitializeEx may be paired with
  // CoUninitialize.
  bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  // Disabling the owner is what makes the dialog modal; the loop still serves the owner's other
  // messages, such as painting.
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);

  // A quit, or a failure of the queue, ends the dialog as a cancel: the folder on screen was never
  // confirmed. The quit is the program's: it is posted again for the loop that called us.
  MSG msg;
  while (!state.done) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      state.cancelled = true;
      break;
    }
    // Handles Tab, Enter and Escape as in a dialog box. A message it has taken must not be
    // dispatched again.
    if (!IsDialogMessageW(window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (owner) {
    // Enabled before the dialog is destroyed; otherwise Windows would pass the activation to some
    // other window.
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
  }
  DestroyWindow(window);
  // Deleted after the window, whose controls were using it.
  DeleteObject(state.font);
  if (com) CoUninitialize();
  if (state.cancelled) request.set_action("CAN");
  return 0;
}

}  // namespace zeq::win32
