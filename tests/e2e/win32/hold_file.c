/* Holds a file open the way another program can: for reading and writing, sharing nothing, so
 * that every other open of it is refused while it is held; or, with --load, as a program of the
 * suite holds a library it runs (LoadLibrary), which can be renamed but not removed. Prints
 * "held" once the file is open and keeps it until the file RELEASE exists (or five minutes have
 * passed), then "released".
 *
 *   hold_file.exe [--load] PATH RELEASE
 */
#define UNICODE
#define _UNICODE
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t **argv) {
  const int load = argc == 4 && lstrcmpW(argv[1], L"--load") == 0;
  if (argc != 3 && !load) {
    fprintf(stderr, "usage: hold_file [--load] PATH RELEASE\n");
    return 2;
  }
  const wchar_t *path = argv[load ? 2 : 1];
  const wchar_t *release = argv[load ? 3 : 2];
  HANDLE file = INVALID_HANDLE_VALUE;
  HMODULE library = NULL;
  if (load) {
    library = LoadLibraryW(path);
  } else {
    file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  }
  if (load ? library == NULL : file == INVALID_HANDLE_VALUE) {
    printf("cannot open: error %lu\n", GetLastError());
    fflush(stdout);
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  for (int waited = 0; waited < 3000 && GetFileAttributesW(release) == INVALID_FILE_ATTRIBUTES; ++waited) {
    Sleep(100);
  }
  if (load) {
    FreeLibrary(library);
  } else {
    CloseHandle(file);
  }
  printf("released\n");
  fflush(stdout);
  return 0;
}
