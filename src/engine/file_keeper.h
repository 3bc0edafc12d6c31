// What an installation is told before a file of the disk changes under it, so that it can put
// everything back when it does not complete. The archive extractor calls it from setup.exe (it
// may do so from its worker threads, one call at a time), the installation's own copies too.
// Names are Windows-1252, as the operating-system services take them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeq {

class FileKeeper {
 public:
  virtual ~FileKeeper() = default;
  // Before an existing file is replaced or removed: a free name beside it, on the same volume,
  // already noted, for the caller to rename the file to. Nothing when it could not be noted; then
  // the file must be left as it is.
  // `on_disk`: the note is flushed to the disk before the call returns; otherwise it is handed to
  // the system at once (a killed process loses none of it) and flushed with the next note that
  // is, or by flush().
  virtual std::optional<std::string> aside_name(std::string_view name, bool on_disk = true) = 0;
  // Before a file or a folder is made where there was nothing. False: it could not be noted, and
  // must not be made.
  virtual bool note_new_file(std::string_view name, bool on_disk = true) = 0;
  virtual bool note_new_folder(std::string_view name) = 0;
  // Every note so far on the disk.
  virtual bool flush() = 0;
  // What a failure does to the disk, in a sentence for the message that reports it.
  virtual std::string_view failure_note() const = 0;
};

}  // namespace zeq
