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
  // busy: open elsewhere, by a program that shares it with nobody (another installer's journal).
  enum class State { absent, read, unreadable, busy } state = State::absent;
  std::string bytes;
};

// What stands at a name. A link is any reparse point: a symbolic link, a junction, a mount point.
enum class NameKind { absent, file, folder, link, unknown };
// Who owns it. `not_kept`: its volume keeps no owners (FAT), so anyone may write there anyway.
enum class OwnerKind { administrators, system, trusted_installer, running_account, someone_else, not_kept, unknown };
struct NameFacts {
  NameKind kind = NameKind::absent;
  OwnerKind owner = OwnerKind::unknown;
  friend bool operator==(const NameFacts&, const NameFacts&) = default;
};

// The access list a folder of the installer's gets, protected from what lies above it.
enum class FolderAccess {
  // The folder and all below it: administrators and the system full control, users read and run.
  installer_only,
  // A folder above the destination: the same for the folder itself, while what the drive's root
  // hands down to its folders goes on down, so that the destination below gets what it would get
  // at the root.
  above_destination,
};
// `not_kept`: the volume keeps no access lists (FAT); there is nothing to set.
enum class ProtectResult { done, not_kept, failed };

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

  // ---- Trust in the places an installation writes: what stands at a name and who owns it, and
  // the access list of a folder the installer makes. Nothing here follows a link. ----
  // The name made whole as the system makes it before it opens one (the current folder, or the
  // drive's, in front of a relative name; "." and ".." taken out); nothing when it cannot be.
  virtual std::optional<std::string> full_name(std::string_view name) = 0;
  // What stands at the name itself, a link there examined and not what it leads to.
  virtual NameFacts examine(std::string_view name) = 0;
  // Gives the folder an access list of its own, in place of what it inherits (see FolderAccess).
  virtual ProtectResult protect_folder(std::string_view name, FolderAccess access) = 0;

  // --- One installer at a time, its journal's place, and what recovery may reach ---
  // The installer's own folder for its journal and its lock: in the Windows folder as the system
  // names it (never an environment variable), where no standard user can make anything; made
  // when missing, with an access list of its own (Administrators and SYSTEM only), and never
  // taken through a link.
  struct OwnFolder {
    enum class State { ready, link, not_a_folder, unavailable } state = State::unavailable;
    std::string name;     // Windows-1252, without a separator at its end
    std::string windows;  // the Windows folder it is in
  };
  virtual OwnFolder own_folder() = 0;
  // Opens the lock file, sharing it with nobody, and holds it until the process ends (it goes
  // with the process, also when the process is killed). held_elsewhere: another installer holds it.
  enum class Lock { held, held_elsewhere, failed };
  virtual Lock hold_lock(std::string_view name) = 0;
  // What is at a name, read without following a link and without changing anything:
  // absent: the folder it is in is there and holds nothing of that name; no_folder: that folder
  // is not there; unreachable: the drive is missing or not ready, or access is refused.
  enum class Presence { absent, file, folder, link, no_folder, unreachable };
  virtual Presence presence(std::string_view name) = 0;
  // The file is removed when Windows starts next (a file in use: a library still loaded).
  virtual bool remove_at_restart(std::string_view name) = 0;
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
