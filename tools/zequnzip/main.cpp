// zequnzip ARCHIVE TARGET_FOLDER: the installer's archive extraction, run from the command line
// (for benchmarks, tests and developers). Exit status 0 on success; otherwise the reason on
// standard error and the status of the failure kind.
#include <cstdio>
#include <string>

#include "core/windows1252.h"
#include "platform/zip/extraction.h"

namespace {

int exit_status(zeq::zip::FailureKind kind) {
  using zeq::zip::FailureKind;
  switch (kind) {
    case FailureKind::none: return 0;
    case FailureKind::archive_missing: return 3;
    case FailureKind::archive_damaged: return 4;
    case FailureKind::disk_full: return 5;
    case FailureKind::entry_refused: return 6;
    case FailureKind::file_in_use: return 7;
    case FailureKind::write_failed: return 8;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zequnzip ARCHIVE TARGET_FOLDER\n");
    return 2;
  }
  auto file_system = zeq::zip::make_native_file_system();
  zeq::zip::ExtractionObserver quiet;
  zeq::zip::Outcome outcome = zeq::zip::extract_archive(argv[1], argv[2], *file_system, quiet);
  if (outcome.ok()) return 0;
  std::string message = zeq::cp1252::to_utf8(zeq::zip::failure_message(outcome, argv[1]));
  std::fprintf(stderr, "zequnzip: %s\n", message.c_str());
  std::fprintf(stderr, "zequnzip: %s (%s)%s%s%s%s\n", std::string(zeq::zip::kind_name(outcome.kind)).c_str(),
               std::string(zeq::zip::reason_name(outcome.reason)).c_str(), outcome.entry.empty() ? "" : ": ",
               outcome.entry.c_str(), outcome.detail.empty() ? "" : ": ", outcome.detail.c_str());
  return exit_status(outcome.kind);
}
