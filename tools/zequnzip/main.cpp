// zequnzip [--threads N] ARCHIVE TARGET_FOLDER: the installer's archive extraction, run from the
// command line (for benchmarks, tests and developers). --threads 1 decodes on one thread; without
// it the extraction chooses as the installer does (by the processors). Exit status 0 on success;
// otherwise the reason on standard error and the status of the failure kind.
#include <charconv>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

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
    case FailureKind::target_refused: return 9;
    case FailureKind::extraction_failed: return 10;
    case FailureKind::archive_too_large: return 11;
  }
  return 1;
}

int usage() {
  std::fprintf(stderr, "usage: zequnzip [--threads N] ARCHIVE TARGET_FOLDER\n");
  return 2;
}

}  // namespace

static int run(int argc, char** argv) {
  zeq::zip::ExtractionOptions options;
  int at = 1;
  if (at < argc && std::string_view(argv[at]) == "--threads") {
    if (at + 1 >= argc) return usage();
    std::string_view text = argv[at + 1];
    auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), options.threads);
    if (error != std::errc() || rest != text.data() + text.size() || options.threads == 0) return usage();
    at += 2;
  }
  if (argc - at != 2) return usage();
  const char* archive = argv[at];
  const char* target = argv[at + 1];

  auto file_system = zeq::zip::make_native_file_system();
  zeq::zip::ExtractionObserver quiet;
  zeq::zip::Outcome outcome = zeq::zip::extract_archive(archive, target, *file_system, quiet, options);
  if (outcome.ok()) return 0;
  std::string message = zeq::cp1252::to_utf8(zeq::zip::failure_message(outcome, archive));
  std::fprintf(stderr, "zequnzip: %s\n", message.c_str());
  std::fprintf(stderr, "zequnzip: %s (%s)%s%s%s%s\n", std::string(zeq::zip::kind_name(outcome.kind)).c_str(),
               std::string(zeq::zip::reason_name(outcome.reason)).c_str(), outcome.entry.empty() ? "" : ": ",
               zeq::zip::readable_name(outcome.entry).c_str(), outcome.detail.empty() ? "" : ": ",
               outcome.detail.c_str());
  return exit_status(outcome.kind);
}

// Nothing thrown ends the tool without a word: the extraction has removed its temporaries.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zequnzip: out of memory\n");
  } catch (...) {
    std::fprintf(stderr, "zequnzip: unexpected failure\n");
  }
  return exit_status(zeq::zip::FailureKind::extraction_failed);
}
