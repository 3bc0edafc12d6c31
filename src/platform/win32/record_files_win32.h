// The registry's files of 80-byte records on Windows. Names arrive in Windows-1252 with forward
// slashes ("c:/zeqexemf/zeqinst.dir") and reach the file system in UTF-16 with backslashes.
// Statuses: "00" success, "35" a missing file on opening, "10" at the end of the file and for a
// short last record, "30" any other failure. An existing file is never truncated: opening one for
// output fails.
#pragma once

#include <memory>
#include <string_view>

#include "registry/record_file.h"

namespace zeq::win32 {

class RecordFilesWin32 : public RecordFileSystem {
 public:
  std::unique_ptr<RecordFile> open(std::string_view name, OpenMode mode, FileStatus& status) override;
};

}  // namespace zeq::win32
