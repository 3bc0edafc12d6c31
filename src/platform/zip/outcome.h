// The result of extracting one archive: success, or the kind of failure with the entry concerned
// and the precise reason, and the Portuguese message that tells the user about it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zeq::zip {

enum class FailureKind {
  none,
  archive_missing,
  archive_damaged,
  disk_full,
  entry_refused,
  file_in_use,
  write_failed,
  // The target folder holds what the archive cannot safely be extracted over: a link on the way,
  // a file where the archive has a folder or the other way round.
  target_refused,
  // Out of memory, or a failure the extractor has no words of its own for.
  extraction_failed,
  // More entries or names than the index of one archive takes.
  archive_too_large,
};

enum class Reason {
  none,
  // The archive cannot be opened.
  not_found,
  cannot_open,
  // The archive is damaged, truncated or hostile.
  read_failed,
  no_end_record,
  multiple_volumes,
  bad_zip64_record,
  bad_central_directory,
  bad_local_header,
  local_header_mismatch,
  overlapping_entries,
  size_beyond_archive,
  impossible_size,
  bad_compressed_data,
  size_mismatch,
  crc_mismatch,
  bad_data_descriptor,
  duplicate_name,
  folder_with_data,
  // An entry the extractor will not write.
  absolute_path,
  parent_folder,
  colon,
  device_name,
  trailing_dot_or_blank,
  empty_component,
  forbidden_character,
  control_character,
  bad_name_encoding,
  symbolic_link,
  name_too_long,
  short_name_alias,
  patched_data,
  encrypted,
  unknown_method,
  // The target folder: what is already on the disk.
  link_on_the_way,
  file_where_folder_goes,
  folder_where_file_goes,
  // The disk.
  not_enough_space,
  no_space_left,
  // Writing and replacing files.
  in_use,
  cannot_create_folder,
  cannot_write,
  cannot_replace,
  // Not enough memory for the archive's index.
  out_of_memory,
  index_too_large,
  internal_error,
};

struct Outcome {
  FailureKind kind = FailureKind::none;
  Reason reason = Reason::none;
  // The entry concerned, in UTF-8 as named in the archive; empty when the archive as a whole fails.
  std::string entry;
  // The system's own words (an errno or Windows error text) for logs and the command line; the
  // user's message does not show it.
  std::string detail;
  // For not_enough_space: what the archive takes and what the drive has free.
  std::uint64_t needed_bytes = 0;
  std::uint64_t free_bytes = 0;

  bool ok() const { return kind == FailureKind::none; }
};

// A failure of `kind` for `reason`, about `entry` (none: the archive as a whole).
Outcome failed(FailureKind kind, Reason reason, std::string entry = {}, std::string detail = {});

// An outcome that is almost always success, held by each of many files: room for the failure is
// taken only when there is one. Setting it throws nothing (a worker sets it after running out of
// memory): without room, the kind and the reason are kept alone.
class RareOutcome {
 public:
  RareOutcome() = default;
  RareOutcome& operator=(Outcome outcome) noexcept {
    kind_ = outcome.kind;
    reason_ = outcome.reason;
    try {
      failure_ = outcome.ok() ? nullptr : std::make_unique<Outcome>(std::move(outcome));
    } catch (...) {
      failure_.reset();
    }
    return *this;
  }
  bool ok() const { return kind_ == FailureKind::none; }
  Outcome get() const {
    if (failure_) return *failure_;
    Outcome o;
    o.kind = kind_;
    o.reason = reason_;
    return o;
  }

 private:
  FailureKind kind_ = FailureKind::none;
  Reason reason_ = Reason::none;
  std::unique_ptr<Outcome> failure_;
};

// Short English identifiers, for logs and the command-line driver.
std::string_view kind_name(FailureKind kind);
std::string_view reason_name(Reason reason);

// The Portuguese message for a failed outcome, in Windows-1252, naming the archive (given in
// UTF-8) and the reason. Characters Windows-1252 cannot show come out as '?'.
std::string failure_message(const Outcome& outcome, std::string_view archive_path);

// A name cut to what a message can show: the beginning and the end of a long one, with "…"
// between them.
std::string readable_name(std::string_view utf8);

// UTF-8 to Windows-1252 for display: malformed bytes and missing characters become '?'.
std::string to_windows1252_lossy(std::string_view utf8);

}  // namespace zeq::zip
