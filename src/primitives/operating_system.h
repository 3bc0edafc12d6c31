// The operating-system services behind the primitives. Names arrive already taken from their
// buffers (Windows-1252); the Windows implementation converts them to UTF-16 at its border, the
// test fake records them. No outcome is reported back: the installer never examines one, except
// the details of an existing file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeq {

// Sixteen bytes: all zero when the file is absent; otherwise size, date and time, never all zero.
using FileDetails = std::array<std::uint8_t, 16>;

// Whether a command runs where the user sees it. Registrations run hidden so that no console
// window flashes; the suite's configuration batch runs in a window the user sees.
enum class CommandWindow { hidden, visible };

// What became of a copy. The primitive copy reads none of it; an installation's own steps tell a
// source that is not there (the copy is skipped, as always) from a copy that could not be made.
enum class CopyResult { copied, source_missing, failed };

// A whole file read at once, such as a registry file or the installation's journal.
struct FileContents {
  enum class State { absent, read, unreadable } state = State::absent;
  std::string bytes;
};

class OperatingSystem {
 public:
  virtual ~OperatingSystem() = default;

  // The current folder with its drive, in Windows-1252.
  virtual std::string current_folder() = 0;
  virtual void create_folder(std::string_view name) = 0;
  virtual void set_drive(char letter) = 0;
  virtual void change_folder(std::string_view name) = 0;
  virtual CopyResult copy_file(std::string_view source, std::string_view target) = 0;
  virtual FileDetails file_details(std::string_view name) = 0;
  // Hands the whole line to the command processor named by %comspec% and waits for it.
  virtual void run_command_line(std::string_view line, CommandWindow window) = 0;
  virtual void set_environment(std::string_view name, std::string_view value) = 0;
  virtual std::optional<std::string> environment(std::string_view name) = 0;

  // What an installation needs to keep aside and put back what it replaces. Each is done on the
  // disk before it returns (written through), and says whether it was.
  // A file or a folder of that name.
  virtual bool exists(std::string_view name) = 0;
  // On the same volume; never over an existing name unless `replace_existing`.
  virtual bool rename(std::string_view from, std::string_view to, bool replace_existing) = 0;
  virtual bool remove_file(std::string_view name) = 0;
  // Only a folder that holds nothing.
  virtual bool remove_empty_folder(std::string_view name) = 0;
  // Appends to the file (made when missing) and returns once the bytes are on the disk.
  virtual bool append_durably(std::string_view name, std::string_view bytes) = 0;
  // Appends, handing the bytes to the system, which writes them in its own time (a process that
  // is killed loses none of them).
  virtual bool append(std::string_view name, std::string_view bytes) = 0;
  virtual FileContents read_file(std::string_view name) = 0;
  // The file holds exactly `bytes` afterwards, or is as it was: written beside it, then renamed.
  virtual bool write_file_durably(std::string_view name, std::string_view bytes) = 0;

  // What an installation placed, on the disk before it is recorded as complete.
  // Every file named, and every file copy_file has made in this run, reaches the disk with the
  // renames that put it there before this returns: each volume that holds one is flushed whole
  // where the system lets it, each file otherwise. A name that is a folder or nothing is passed
  // over. False when something could not be flushed.
  virtual bool flush_to_disk(const std::vector<std::string>& names) = 0;

  // Ends the process at once with the code; closes no window and writes no file.
  [[noreturn]] virtual void end_run(std::int32_t code) = 0;
};

}  // namespace zeq
