// setup.exe: the installer's services on Windows, one run, and the main flow, which never returns.
#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "controller/main_flow.h"
#include "controller/run.h"
#include "platform/win32/common_controls.h"
#include "platform/win32/record_files_win32.h"
#include "platform/win32/sp2_toolkit.h"
#include "platform/win32/win32_os.h"
#include "platform/win32/zeqdlg32.h"
#include "platform/win32/zequnzip.h"
#include "platform/zip/keeping_file_system.h"

namespace {

// Libraries are loaded from the system folder only, never from the CD or the current folder,
// where anyone could put a library of the same name. SetDefaultDllDirectories is missing on XP,
// Vista and 7 without its update; there SetDllDirectoryW(L"") (XP SP1 on) takes at least the
// current folder out of the search, the exe's own folder still coming first.
void restrict_library_search() {
  using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto set_default = kernel ? reinterpret_cast<SetDefaultDllDirectoriesCall>(
                                  reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                            : nullptr;
  if (!set_default || !set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

// The libraries that the windows' drawing loads by name along the way, taken from the system
// folder now: once loaded, a later load by name finds them, whichever search order it uses.
void load_drawing_libraries() {
  for (const wchar_t* name : {L"uxtheme.dll", L"msimg32.dll", L"dwmapi.dll"}) {
    if (!LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) && GetLastError() == ERROR_INVALID_PARAMETER) {
      wchar_t path[MAX_PATH];
      UINT length = GetSystemDirectoryW(path, MAX_PATH);
      if (length == 0 || length + 1 + lstrlenW(name) >= MAX_PATH) continue;
      path[length] = L'\\';
      lstrcpyW(path + length + 1, name);
      LoadLibraryW(path);
    }
  }
}

// Where Windows offers it (10 22H2, 11), the installer follows no junction that a standard user
// made. Looked up at run time; older Windows go on without it. The processes it starts do not
// inherit it, so the installer checks its places itself all the same.
void refuse_redirection_by_users() {
  using SetMitigationCall = BOOL(WINAPI*)(int, PVOID, SIZE_T);
  constexpr int redirection_trust_policy = 16;  // ProcessRedirectionTrustPolicy
  constexpr DWORD enforce_redirection_trust = 0x1;
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto set_policy = kernel ? reinterpret_cast<SetMitigationCall>(
                                 reinterpret_cast<void*>(GetProcAddress(kernel, "SetProcessMitigationPolicy")))
                           : nullptr;
  DWORD policy = enforce_redirection_trust;
  if (set_policy) set_policy(redirection_trust_policy, &policy, sizeof(policy));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  restrict_library_search();
  refuse_redirection_by_users();
  load_drawing_libraries();
  zeq::win32::initialize_common_controls(ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS);

  // Static: the run's items are large, and the process ends inside the main flow.
  static zeq::win32::WindowsOs os;
  static zeq::win32::Sp2Toolkit toolkit;
  static zeq::win32::FolderDialog folder_dialog;
  // The extractor tells the installation before each change, so that a failure undoes it whole.
  static std::unique_ptr<zeq::zip::FileSystem> native_files = zeq::zip::make_native_file_system();
  static zeq::zip::KeepingFileSystem keeping_files(*native_files);
  static zeq::win32::Unzip unzip(keeping_files);
  static zeq::win32::RecordFilesWin32 record_files;
  static zeq::Run run(zeq::Services{os, toolkit, folder_dialog, unzip, record_files, unzip});
  keeping_files.keep_for(run.units);
  zeq::run_installer(run);
}
