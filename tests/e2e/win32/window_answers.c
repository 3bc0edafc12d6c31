/* Tells whether a program is serving its windows: sends WM_NULL to every visible top-level window
 * with the given title and prints one line per window, "answered" or "no answer" (none within
 * the time given in milliseconds, 2000 by default). A window answers only when its thread handles
 * its messages, which a window whose work blocks its thread does not.
 *
 *   window_answers.exe TITLE [MS]
 */
#define UNICODE
#define _UNICODE
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static const wchar_t *wanted;
static UINT timeout = 2000;

static BOOL CALLBACK on_window(HWND window, LPARAM unused) {
  (void)unused;
  wchar_t title[512];
  if (!IsWindowVisible(window) || !GetWindowTextW(window, title, 512) || wcscmp(title, wanted) != 0) return TRUE;
  DWORD_PTR result = 0;
  BOOL answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, timeout, &result) != 0;
  printf("%s\n", answered ? "answered" : "no answer");
  return TRUE;
}

int wmain(int argc, wchar_t **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: window_answers TITLE [MS]\n");
    return 2;
  }
  wanted = argv[1];
  if (argc > 2) timeout = (UINT)_wtoi(argv[2]);
  EnumWindows(on_window, 0);
  fflush(stdout);
  return 0;
}
