#include "platform/win32/common_controls.h"

#include <commctrl.h>

namespace zeq::win32 {

bool initialize_common_controls(DWORD classes) {
  using InitCommonControlsExCall = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  static InitCommonControlsExCall initialize = [] {
    // By name, so that the manifest's version 6 is taken; from the system folder only.
    HMODULE library = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library && GetLastError() == ERROR_INVALID_PARAMETER) {
      // Windows 7 without the update that knows the flag: the search is already restricted.
      library = LoadLibraryW(L"comctl32.dll");
    }
    return library ? reinterpret_cast<InitCommonControlsExCall>(
                         reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")))
                   : nullptr;
  }();
  if (!initialize) return false;
  INITCOMMONCONTROLSEX controls{sizeof(controls), classes};
  return initialize(&controls) != FALSE;
}

}  // namespace zeq::win32
