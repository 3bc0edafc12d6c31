/* Puts a text on the clipboard, as a user's copy does, for a test to paste it with Ctrl+V:
 *
 *   clipboard.exe HEX     the text in UTF-8, written as hexadecimal digits
 *
 * The text goes as hexadecimal so that it reaches the program unchanged whatever the code page
 * of the command line. Exit code 0 when the clipboard holds the text, 1 otherwise. */
#define UNICODE
#define _UNICODE
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int main(int argc, char **argv) {
  if (argc != 2) return 1;
  const char *hex = argv[1];
  int length = lstrlenA(hex);
  if (length % 2 != 0 || length / 2 > 4096) return 1;
  char utf8[4097];
  for (int i = 0; i < length / 2; ++i) {
    int high = hex_digit(hex[2 * i]), low = hex_digit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return 1;
    utf8[i] = (char)(high * 16 + low);
  }
  int wide_length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, length / 2, NULL, 0);
  if (length > 0 && wide_length == 0) return 1;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)(wide_length + 1) * sizeof(WCHAR));
  if (!memory) return 1;
  WCHAR *text = GlobalLock(memory);
  MultiByteToWideChar(CP_UTF8, 0, utf8, length / 2, text, wide_length);
  text[wide_length] = 0;
  GlobalUnlock(memory);
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (OpenClipboard(NULL)) {
      EmptyClipboard();
      HANDLE set = SetClipboardData(CF_UNICODETEXT, memory);
      CloseClipboard();
      return set ? 0 : 1;
    }
    Sleep(100);  /* another program has it open */
  }
  GlobalFree(memory);
  return 1;
}
