// The extraction module: extracts one archive of the CD per call, with a progress window for the
// whole installation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/extraction_plan.h"
#include "items/module_requests.h"
#include "platform/win32/progress_window.h"
#include "platform/zip/file_system.h"
#include "platform/zip/keeping_file_system.h"
#include "platform/zip/read_ahead.h"

namespace zeq::win32 {

// Extracts the archive named by `archive_path` into `target_folder` (both Windows-1252, up to
// their last non-blank), showing the archive, the file in hand and a bar by bytes. A file that
// another program holds is named in a question that offers to try again once it is closed. A
// failure is told in a Portuguese message naming the archive and the reason, and only then
// reported as "ERR" in `action`; success leaves `action` as it was. Returns 0 on success, 1 on
// failure.
//
// Told the installation's plan, it shows one progress for all the planned archives: their
// number and the bytes of their files on the CD together, the window kept up from one archive
// to the next until the installation makes way for another window or ends, and reads the planned
// archives ahead of their turn (zip::ReadAheadFileSystem). An archive outside the plan is shown
// on its own, in a window that goes when it is done.
class Unzip : public UnzipModule, public ExtractionPlan {
 public:
  // Extracts with the file system of Windows.
  Unzip();
  // Extracts with the given file system, which outlives the module (the end-to-end tests' driver
  // slows it down or holds files with it).
  explicit Unzip(zip::FileSystem& file_system);
  // Extracts through the installation's keeping file system; a failure's message also says what
  // the installation's undoing leaves on the disk.
  explicit Unzip(zip::KeepingFileSystem& file_system);
  ~Unzip() override;
  Unzip(const Unzip&) = delete;
  Unzip& operator=(const Unzip&) = delete;

  std::int32_t call(UnzipRequest& request) override;
  // Ends the plan and frees the progress window and its font.
  void release() override;

  void plan_archives(const std::vector<std::string>& archives) override;
  void make_way() override;
  void end_plan() override;

 private:
  struct Planned {
    std::string path;  // UTF-8
    std::uint64_t bytes = 0;
  };

  std::int32_t extract(UnzipRequest& request);
  zip::FileSystem& files();
  // The file system the archives are extracted through: `files()` with the plan read ahead.
  zip::ReadAheadFileSystem& reading();
  std::uint64_t archive_bytes(const std::string& path);

  // The installation's archives; those before next_ are extracted.
  std::vector<Planned> plan_;
  std::size_t next_ = 0;
  std::uint64_t plan_bytes_ = 0;

  std::unique_ptr<zip::FileSystem> own_file_system_;
  zip::FileSystem* file_system_ = nullptr;
  zip::KeepingFileSystem* keeping_ = nullptr;
  std::unique_ptr<zip::ReadAheadFileSystem> read_ahead_;
  ProgressWindow window_;
};

}  // namespace zeq::win32
