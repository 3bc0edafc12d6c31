/*
 * Asks Windows for the mount point a file lies under and turns it into a device name, which
 * flush_volume opens, flushes and closes; an empty name or false tells the caller that this volume
 * has to be dealt with another way.
 */
#ifdef _WIN32

#include "platform/zip/win32_volumes.h"

#include <windows.h>

#include <vector>

namespace zeq::zip {

std::wstring volume_device(const std::wstring& file) {
  std::vector<wchar_t> root(file.size() + MAX_PATH);
  if (!GetVolumePathNameW(file.c_str(), root.data(), static_cast<DWORD>(root.size()))) return {};
  std::wstring path(root.data());
  if (path.size() == 3 && path[1] == L':' && path[2] == L'\\') return L"\\\\.\\" + path.substr(0, 2);
  wchar_t volume[MAX_PATH];
  if (path.rfind(L"\\\\", 0) == 0 || !GetVolumeNameForVolumeMountPointW(path.c_str(), volume, MAX_PATH)) return {};
  std::wstring device(volume);
  // The volume name comes back ending in a backslash; kept, it would make CreateFileW open the
  // volume's root folder instead of the volume.
  if (!device.empty() && device.back() == L'\\') device.pop_back();
  return device;
}

bool flush_volume(const std::wstring& device) {
  HANDLE volume = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(volume) != 0;
  CloseHandle(volume);
  return flushed;
}

}  // namespace zeq::zip

#endif  // _WIN32
