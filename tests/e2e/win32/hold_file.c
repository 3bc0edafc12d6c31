/* Holds a file open the way another program can: for reading and writing, sharing nothing, so
 * that every other open of it is refused while it is held. Prints "held" once the file is open
 * and keeps it until the file RELEASE exists (or five minutes have passed), then "released".
 *
 *   hold_file.exe PATH RELEASE
 */
#define UNICODE
#define _UNICODE
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: hold_file PATH RELEASE\n");
    return 2;
  }
  HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    printf("cannot open: error %lu\n", GetLastError());
    fflush(stdout);
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  for (int waited = 0; waited < 3000 && GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES; ++waited) {
    Sleep(100);
  }
  CloseHandle(file);
  printf("released\n");
  fflush(stdout);
  return 0;
}
