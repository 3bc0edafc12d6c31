// Extracts one zip archive into a target folder.
//
// The order of the work:
//  1. The central directory is read and every entry checked (names, methods, sizes, overlaps,
//     duplicates); a hostile or damaged archive is refused before anything is written.
//  2. The free space of the target's drive is compared with what the files will take.
//  3. The archive is read forward once, by the calling thread; each file is decoded into a
//     temporary file in its own folder, checked (size, CRC-32, local header against the index)
//     and closed with its time. With more than one thread, workers decode the files while the
//     calling thread reads on: several small files at once, a large one by one worker while the
//     others go on with the files after it. Each temporary is written as it is decoded.
//  4. Only when every file is complete are the temporaries renamed over their real names (by the
//     workers together, when there are any), so a failure in the archive leaves the files that
//     were there before untouched. A file another program holds is the calling thread's to ask
//     about, in archive order.
// On failure every temporary is removed, as are the folders this extraction created and left
// empty. When several files fail, the failure reported is the first in the archive, as with one
// thread. Memory stays bounded whatever the archive: the index, a budget of 256 KiB blocks of
// the archive shared by the workers (2 blocks with one thread, 48 with more) and each thread's
// decoder (about 330 KiB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/zip/file_system.h"
#include "platform/zip/outcome.h"

namespace zeq::zip {

// Told what the extraction is doing; the Windows module shows it in its progress window.
// Every method has a default that does nothing (or gives up), so an observer overrides only
// what it shows. All calls come from the thread that called extract_archive, never a worker.
class ExtractionObserver {
 public:
  virtual ~ExtractionObserver() = default;
  // The archive was checked: its files hold `total_bytes` bytes in all, in `entry_count` entries
  // (folders included).
  virtual void archive_started(std::string_view /*archive_path*/, std::uint64_t /*total_bytes*/,
                               std::size_t /*entry_count*/) {}
  // An entry (UTF-8 name as in the archive) is being extracted.
  virtual void entry_started(std::string_view /*name*/) {}
  // Bytes of the archive's files written so far, out of total_bytes, never less than the time
  // before: with one thread after every 256 KiB written; with workers every few hundredths of a
  // second while the calling thread waits for them (the same number may come again). Either way
  // the moment to keep a window responsive.
  virtual void bytes_done(std::uint64_t /*done*/) {}
  // The file at `path` cannot be replaced because another program holds it. True: try again
  // (the user closed the program); false: give up, and the extraction fails with file_in_use.
  virtual bool retry_when_in_use(std::string_view /*path*/) { return false; }
};

struct ExtractionOptions {
  // Threads that decode. 0: the extraction chooses: one per processor the process may use (at
  // most 8), and one for an archive of less than 1 MiB. 1: the calling thread alone, without
  // workers.
  unsigned threads = 0;
};

// The threads an extraction with these options would use for an archive holding `files` files
// in `data_bytes` bytes of compressed data.
unsigned decoding_threads(const ExtractionOptions& options, std::size_t files, std::uint64_t data_bytes);

// Paths are UTF-8; the target folder is created when missing. With workers, create_new_file, the
// files it makes and rename_over are used from their threads (each file by one thread at a
// time); every other call to `fs` comes from the calling thread.
Outcome extract_archive(std::string_view archive_path, std::string_view target_folder, FileSystem& fs,
                        ExtractionObserver& observer, const ExtractionOptions& options = {});

}  // namespace zeq::zip
