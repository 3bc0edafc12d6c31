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

namespace zeq {

// Sixteen bytes: all zero when the file is absent; otherwise size, date and time, never all zero.
using FileDetails = std::array<std::uint8_t, 16>;

// Whether a command runs where the user sees it. Registrations run hidden so that no console
// window flashes; the suite's configuration batch runs in a window the user sees.
enum class CommandWindow { hidden, visible };

class OperatingSystem {
 public:
  virtual ~OperatingSystem() = default;

  // The current folder with its drive, in Windows-1252.
  virtual std::string current_folder() = 0;
  virtual void create_folder(std::string_view name) = 0;
  virtual void set_drive(char letter) = 0;
  virtual void change_folder(std::string_view name) = 0;
  virtual void copy_file(std::string_view source, std::string_view target) = 0;
  virtual FileDetails file_details(std::string_view name) = 0;
  // Hands the whole line to the command processor named by %comspec% and waits for it.
  virtual void run_command_line(std::string_view line, CommandWindow window) = 0;
  virtual void set_environment(std::string_view name, std::string_view value) = 0;
  virtual std::optional<std::string> environment(std::string_view name) = 0;
  // Ends the process at once with the code; closes no window and writes no file.
  [[noreturn]] virtual void end_run(std::int32_t code) = 0;
};

}  // namespace zeq
