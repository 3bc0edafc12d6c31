// The folder picker of Windows Vista and later. Its interfaces are declared by the headers only
// for Vista, so this file alone is compiled against them; it calls no Vista function directly
// (the one it needs is looked up), and the import check of the build holds it to XP's.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600

#include <windows.h>
#include <shobjidl.h>

#include "platform/win32/folder_browser.h"

namespace zeq::win32 {

namespace {

// The picker's place, when the system can name it (Windows Vista and later).
IShellItem* shell_item(const std::wstring& folder) {
  using CreateItem = HRESULT(WINAPI*)(PCWSTR, IBindCtx*, REFIID, void**);
  HMODULE shell = GetModuleHandleW(L"shell32.dll");
  auto create = shell ? reinterpret_cast<CreateItem>(
                            reinterpret_cast<void*>(GetProcAddress(shell, "SHCreateItemFromParsingName")))
                      : nullptr;
  IShellItem* item = nullptr;
  if (!create || FAILED(create(folder.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&item)))) {
    return nullptr;
  }
  return item;
}

}  // namespace

PickerAnswer pick_folder(HWND owner, const std::wstring& title, const std::wstring& start, std::wstring& chosen) {
  IFileOpenDialog* picker = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&picker)))) {
    return PickerAnswer::missing;
  }
  DWORD options = 0;
  picker->GetOptions(&options);
  picker->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  picker->SetTitle(title.c_str());
  if (!start.empty()) {
    if (IShellItem* folder = shell_item(start)) {
      picker->SetFolder(folder);
      folder->Release();
    }
  }
  PickerAnswer answer = PickerAnswer::cancelled;
  if (SUCCEEDED(picker->Show(owner))) {
    IShellItem* item = nullptr;
    if (SUCCEEDED(picker->GetResult(&item))) {
      PWSTR path = nullptr;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        chosen = path;
        answer = PickerAnswer::chosen;
        CoTaskMemFree(path);
      }
      item->Release();
    }
  }
  picker->Release();
  return answer;
}

}  // namespace zeq::win32
