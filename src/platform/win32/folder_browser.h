// The system's window for choosing a folder, opened by the folder dialog's browse button: the
// folder picker of Windows Vista and later where the system offers it, the classic folder browser
// where it does not (Windows XP).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace zeq::win32 {

// Opens titled `title` at `start` (an existing folder; empty leaves the place to the system); the
// classic browser shows `prompt` above its folders. Gives the folder chosen, or typed into the
// classic browser (which may not exist yet), or nothing when the user cancelled or a quit ended
// the window; that quit is then waiting again in the thread's queue. COM is initialised on the
// calling thread (single-threaded).
std::optional<std::wstring> choose_folder(HWND owner, const std::wstring& title, const std::wstring& prompt,
                                          const std::wstring& start);

// The Vista picker alone, for choose_folder: `missing` when the system has none.
enum class PickerAnswer { missing, chosen, cancelled };
PickerAnswer pick_folder(HWND owner, const std::wstring& title, const std::wstring& start, std::wstring& chosen);

}  // namespace zeq::win32
