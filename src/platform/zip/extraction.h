// Extracts one zip archive into a target folder.
//
// The order of the work:
//  1. The central directory is read and every entry checked (names, methods, sizes, overlaps,
//     duplicates); a hostile or damaged archive is refused before anything is written.
//  2. The free space of the target's drive is compared with what the files will take.
//  3. The archive is read forward once; each file is decoded into a temporary file in its own
//     folder, checked (size, CRC-32, local header against the index) and closed with its time.
//  4. Only when every file is complete are the temporaries renamed over their real names, so a
//     failure in the archive leaves the files that were there before untouched.
// On failure every temporary is removed, as are the folders this extraction created and left
// empty. Memory stays bounded by two 256 KiB buffers and the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/zip/file_system.h"
#include "platform/zip/outcome.h"

namespace zeq::zip {

// Told what the extraction is doing; the Windows module shows it in its progress window.
// Every method has a default that does nothing (or gives up), so an observer overrides only
// what it shows. All calls come from the thread that called extract_archive.
class ExtractionObserver {
 public:
  virtual ~ExtractionObserver() = default;
  // The archive was checked: its files hold `total_bytes` bytes in all, in `entry_count` entries
  // (folders included).
  virtual void archive_started(std::string_view /*archive_path*/, std::uint64_t /*total_bytes*/,
                               std::size_t /*entry_count*/) {}
  // An entry (UTF-8 name as in the archive) is being extracted.
  virtual void entry_started(std::string_view /*name*/) {}
  // Bytes of the archive's files written so far, out of total_bytes; called at least once per
  // 256 KiB, which is also the moment to keep a window responsive.
  virtual void bytes_done(std::uint64_t /*done*/) {}
  // The file at `path` cannot be replaced because another program holds it. True: try again
  // (the user closed the program); false: give up, and the extraction fails with file_in_use.
  virtual bool retry_when_in_use(std::string_view /*path*/) { return false; }
};

// Paths are UTF-8; the target folder is created when missing.
Outcome extract_archive(std::string_view archive_path, std::string_view target_folder, FileSystem& fs,
                        ExtractionObserver& observer);

}  // namespace zeq::zip
