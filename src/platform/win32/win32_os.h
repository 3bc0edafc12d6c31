// The operating-system services of the installer on Windows. Every name arrives in Windows-1252
// and goes to Windows in UTF-16 through the wide-character functions, so the installer behaves
// the same whatever the machine's ANSI code page is.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "primitives/operating_system.h"

namespace zeq::win32 {

// UTF-16 for a Windows-1252 name or text.
std::wstring wide(std::string_view cp1252_text);
// Windows-1252 for a UTF-16 text; a character the character set cannot write becomes '?'.
std::string narrow(std::wstring_view text);

class WindowsOs : public OperatingSystem {
 public:
  // A folder that Windows-1252 cannot write comes back with '?' in place of those characters.
  std::string current_folder() override;
  void create_folder(std::string_view name) override;
  // "X:" makes drive X current, in the folder last made current on it.
  void set_drive(char letter) override;
  void change_folder(std::string_view name) override;
  // An existing target is replaced.
  CopyResult copy_file(std::string_view source, std::string_view target) override;
  // Size (8 bytes), then the last write's date and time in UTC: year (2 bytes), month, day, hour,
  // minute, second, hundredths. The year is never zero, so an existing file, an empty one
  // included, never gives sixteen zero bytes. A folder is not a file.
  FileDetails file_details(std::string_view name) override;
  // Runs "<comspec> /S /C "<line>"" and waits for it: hidden without a console window, or
  // visible in a new console.
  void run_command_line(std::string_view line, CommandWindow window) override;
  void set_environment(std::string_view name, std::string_view value) override;
  std::optional<std::string> environment(std::string_view name) override;
  // A name that cannot be examined for another reason than its absence counts as there, so
  // that nothing of the disk is taken for new and removed on a failure.
  bool exists(std::string_view name) override;
  // MoveFileExW with MOVEFILE_WRITE_THROUGH; a read-only target is replaced too.
  bool rename(std::string_view from, std::string_view to, bool replace_existing) override;
  bool remove_file(std::string_view name) override;
  bool remove_empty_folder(std::string_view name) override;
  // Written and flushed (FlushFileBuffers) before it returns. The file stays open, shared with
  // nobody and never through a link, for the next append, until it is read, renamed or removed.
  bool append_durably(std::string_view name, std::string_view bytes) override;
  bool append(std::string_view name, std::string_view bytes) override;
  // A link or a folder is unreadable; a file another program holds sharing nothing is busy.
  FileContents read_file(std::string_view name) override;
  // Written under name + ".~zqw", flushed, then renamed over the name.
  bool write_file_durably(std::string_view name, std::string_view bytes) override;
  // The folder "zeqinst" in the folder GetSystemWindowsDirectoryW names, made with a protected
  // access list (Administrators and SYSTEM, full control) when missing.
  OwnFolder own_folder() override;
  // CreateFileW sharing nothing, with FILE_FLAG_DELETE_ON_CLOSE; the handle is never closed.
  Lock hold_lock(std::string_view name) override;
  // GetFileAttributesW, the drive's root first; a reparse point is a link.
  Presence presence(std::string_view name) override;
  // MoveFileExW with MOVEFILE_DELAY_UNTIL_REBOOT.
  bool remove_at_restart(std::string_view name) override;
  // FlushFileBuffers on each volume ("\\.\C:"), which needs an administrator; where a volume
  // cannot be flushed so (a network drive, Wine), on each of its files, by a few threads at once.
  bool flush_to_disk(const std::vector<std::string>& names) override;
  [[noreturn]] void end_run(std::int32_t code) override;

  // GetFullPathNameW.
  std::optional<std::string> full_name(std::string_view name) override;
  // The name's attributes (a reparse point is a link), then the entry itself opened without
  // following it (FILE_FLAG_OPEN_REPARSE_POINT) for its attributes again and its owner.
  NameFacts examine(std::string_view name) override;
  // Opened without following a link, refused unless a plain folder, then SetSecurityInfo with a
  // protected access list; Windows hands it down to what the folder holds.
  ProtectResult protect_folder(std::string_view name, FolderAccess access) override;

  // The command processor: %comspec%, or cmd.exe of the system folder when it is not set.
  static std::wstring command_processor();

 private:
  // Closes the file kept open for appending when `name` is that file.
  void let_go_of(std::string_view name);

  HANDLE append_file_ = INVALID_HANDLE_VALUE;
  HANDLE lock_file_ = INVALID_HANDLE_VALUE;
  std::string append_name_;
  std::vector<std::string> copied_;  // every target copy_file made
};

}  // namespace zeq::win32
