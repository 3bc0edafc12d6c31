/* Prints the windows on the desktop as the tests see them: every top-level window and, below it,
 * its child controls, one line each, in UTF-8, fields separated by tabs:
 *
 *   window  HWND  PID  VISIBLE  ENABLED  LEFT,TOP,RIGHT,BOTTOM  CLASS  TITLE
 *   control HWND  PARENT  ID  VISIBLE  ENABLED  LEFT,TOP,RIGHT,BOTTOM  CLASS  TEXT
 *   item    HWND  INDEX  SELECTED  TEXT            (the rows of list boxes and combo boxes)
 *   focus   FOREGROUND  FOCUS
 *
 * Handles are hexadecimal, rectangles in screen pixels. In texts a tab, line end or backslash is
 * written as \t, \n, \r or \\. With the argument "all" hidden windows are listed too.
 */
#define UNICODE
#define _UNICODE
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

static HANDLE out;
static int list_hidden;

static void write_bytes(const char *bytes, int length) {
  DWORD written;
  WriteFile(out, bytes, (DWORD)length, &written, NULL);
}

static void write_ascii(const char *text) { write_bytes(text, (int)strlen(text)); }

static void write_text(const wchar_t *text, int length) {
  int start = 0;
  for (int i = 0; i <= length; ++i) {
    const char *escape = NULL;
    if (i < length) {
      switch (text[i]) {
        case L'\t': escape = "\\t"; break;
        case L'\n': escape = "\\n"; break;
        case L'\r': escape = "\\r"; break;
        case L'\\': escape = "\\\\"; break;
        default: continue;
      }
    }
    if (i > start) {
      char buffer[8192];
      int n = WideCharToMultiByte(CP_UTF8, 0, text + start, i - start, buffer, sizeof buffer, NULL, NULL);
      write_bytes(buffer, n);
    }
    if (escape) write_ascii(escape);
    start = i + 1;
  }
}

/* A control's text through WM_GETTEXT, which the system carries across processes (an edit box
 * keeps its text where only the message reaches it); the caption kept by the system otherwise. */
static int window_text(HWND window, wchar_t *text, int size) {
  DWORD_PTR length = 0;
  text[0] = 0;
  if (SendMessageTimeoutW(window, WM_GETTEXT, (WPARAM)size, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, &length)) {
    text[size - 1] = 0;
    return (int)wcslen(text);
  }
  return GetWindowTextW(window, text, size);
}

static void write_fields(const char *format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) write_bytes(line, n < (int)sizeof line ? n : (int)sizeof line - 1);
}

static void write_common(HWND window) {
  RECT r;
  wchar_t class_name[256];
  GetWindowRect(window, &r);
  int class_length = GetClassNameW(window, class_name, 256);
  write_fields("\t%d\t%d\t%ld,%ld,%ld,%ld\t", IsWindowVisible(window) ? 1 : 0, IsWindowEnabled(window) ? 1 : 0,
               r.left, r.top, r.right, r.bottom);
  write_text(class_name, class_length);
  write_ascii("\t");
}

static void write_items(HWND control) {
  wchar_t class_name[64];
  GetClassNameW(control, class_name, 64);
  UINT count_message, text_message, length_message, selected_message;
  int is_list = lstrcmpiW(class_name, L"ListBox") == 0 || lstrcmpiW(class_name, L"ComboLBox") == 0;
  int is_combo = lstrcmpiW(class_name, L"ComboBox") == 0;
  if (is_list) {
    count_message = LB_GETCOUNT; text_message = LB_GETTEXT; length_message = LB_GETTEXTLEN; selected_message = LB_GETCURSEL;
  } else if (is_combo) {
    count_message = CB_GETCOUNT; text_message = CB_GETLBTEXT; length_message = CB_GETLBTEXTLEN; selected_message = CB_GETCURSEL;
  } else {
    return;
  }
  DWORD_PTR count = 0, selected = 0;
  if (!SendMessageTimeoutW(control, count_message, 0, 0, SMTO_ABORTIFHUNG, 2000, &count)) return;
  SendMessageTimeoutW(control, selected_message, 0, 0, SMTO_ABORTIFHUNG, 2000, &selected);
  for (int i = 0; i < (int)count && i < 1000; ++i) {
    DWORD_PTR length = 0;
    wchar_t text[1024];
    text[0] = 0;
    SendMessageTimeoutW(control, length_message, (WPARAM)i, 0, SMTO_ABORTIFHUNG, 2000, &length);
    if ((int)length >= 0 && length < 1024) {
      SendMessageTimeoutW(control, text_message, (WPARAM)i, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, &length);
    }
    write_fields("item\t%p\t%d\t%d\t", (void *)control, i, (int)selected == i ? 1 : 0);
    write_text(text, (int)wcslen(text));
    write_ascii("\n");
  }
}

static BOOL CALLBACK on_child(HWND control, LPARAM top) {
  (void)top;
  if (!list_hidden && !IsWindowVisible(control)) return TRUE;
  wchar_t text[4096];
  int length = window_text(control, text, 4096);
  write_fields("control\t%p\t%p\t%d", (void *)control, (void *)GetParent(control), GetDlgCtrlID(control));
  write_common(control);
  write_text(text, length);
  write_ascii("\n");
  write_items(control);
  return TRUE;
}

static BOOL CALLBACK on_window(HWND window, LPARAM unused) {
  (void)unused;
  if (!list_hidden && !IsWindowVisible(window)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == GetCurrentProcessId()) return TRUE;
  wchar_t title[4096];
  int length = GetWindowTextW(window, title, 4096);
  write_fields("window\t%p\t%lu", (void *)window, (unsigned long)pid);
  write_common(window);
  write_text(title, length);
  write_ascii("\n");
  EnumChildWindows(window, on_child, (LPARAM)window);
  return TRUE;
}

int main(int argc, char **argv) {
  out = GetStdHandle(STD_OUTPUT_HANDLE);
  list_hidden = argc > 1 && strcmp(argv[1], "all") == 0;
  EnumWindows(on_window, 0);
  GUITHREADINFO gui;
  memset(&gui, 0, sizeof gui);
  gui.cbSize = sizeof gui;
  HWND foreground = GetForegroundWindow();
  DWORD thread = foreground ? GetWindowThreadProcessId(foreground, NULL) : 0;
  if (!thread || !GetGUIThreadInfo(thread, &gui)) gui.hwndFocus = NULL;
  write_fields("focus\t%p\t%p\n", (void *)foreground, (void *)gui.hwndFocus);
  return 0;
}
