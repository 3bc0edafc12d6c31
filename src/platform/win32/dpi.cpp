#include "platform/win32/dpi.h"

namespace zeq::win32 {

namespace {

int system_dpi() {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

int dpi_for(HWND window) {
  // Resolved at run time: Windows 7 and 8 have no per-monitor dpi.
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (window && get_dpi_for_window) {
    UINT dpi = get_dpi_for_window(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return system_dpi();
}

int scale_for_dpi(int value, int dpi) { return MulDiv(value, dpi, 96); }

HFONT message_font(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    LOGFONTW fallback{};
    fallback.lfHeight = -scale_for_dpi(12, dpi);
    lstrcpyW(fallback.lfFaceName, L"Segoe UI");
    return CreateFontIndirectW(&fallback);
  }
  LOGFONTW font = metrics.lfMessageFont;
  font.lfHeight = MulDiv(font.lfHeight, dpi, system_dpi());
  font.lfQuality = CLEARTYPE_QUALITY;
  return CreateFontIndirectW(&font);
}

}  // namespace zeq::win32
