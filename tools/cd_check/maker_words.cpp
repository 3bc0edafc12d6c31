/*
 * Turns the extractor's outcomes, file kinds and version digits into the text the CD check prints.
 * archive_refusal joins three parts: the failure kind gives the opening and the advice, the reason
 * gives the middle. Reasons that concern one entry hold the mark "{}", which archive_refusal
 * replaces with the entry's name. The lookup functions return views of string literals, so their
 * results stay valid and need no owner.
 */
#include "maker_words.h"

namespace zeq::cd_check {

namespace {

using zip::FailureKind;
using zip::Reason;

// What is wrong, said of the archive or of its entry "{}".
std::string_view reason_words(Reason reason) {
  // A phrase may hold "{}" once at most, since archive_refusal fills in only the first. Phrases
  // about the whole archive leave it out, and then the outcome's entry is not shown.
  switch (reason) {
    case Reason::not_found:
    case Reason::cannot_open: return "it cannot be opened";
    case Reason::read_failed: return "it cannot be read to its end";
    case Reason::no_end_record: return "its index at the end is missing (it is cut short, or no zip archive)";
    case Reason::multiple_volumes: return "it is split over several volumes";
    case Reason::bad_zip64_record: return "its ZIP64 end record is not valid";
    case Reason::bad_central_directory: return "its index of entries is not valid";
    case Reason::bad_local_header: return "the header of entry {} is not valid";
    case Reason::local_header_mismatch: return "the header of entry {} does not match the index";
    case Reason::overlapping_entries: return "the data of entry {} overlaps another entry";
    case Reason::size_beyond_archive: return "entry {} claims more bytes than the archive holds";
    case Reason::impossible_size: return "the size given for entry {} is impossible";
    case Reason::bad_compressed_data: return "the compressed data of entry {} cannot be decompressed";
    case Reason::size_mismatch: return "entry {} does not have the size its index gives";
    case Reason::crc_mismatch: return "the data of entry {} does not match its checksum (CRC-32)";
    case Reason::bad_data_descriptor: return "the data descriptor of entry {} is not valid";
    case Reason::duplicate_name: return "the name {} is in it twice";
    case Reason::folder_with_data: return "the folder entry {} holds data";
    case Reason::absolute_path: return "entry {} has an absolute path";
    case Reason::parent_folder: return "entry {} climbs out of the installation folder (\"..\")";
    case Reason::colon: return "entry {} has a colon in its name (a drive or a data stream)";
    case Reason::device_name: return "entry {} is named like a Windows device (CON, NUL, COM1, ...)";
    case Reason::trailing_dot_or_blank: return "a name in entry {} ends in a dot or a blank";
    case Reason::empty_component: return "entry {} has an empty folder name";
    case Reason::forbidden_character: return "entry {} has a character Windows forbids in names";
    case Reason::control_character: return "entry {} has a control character in its name";
    case Reason::bad_name_encoding: return "the name of entry {} is not valid in its encoding";
    case Reason::symbolic_link: return "entry {} is a symbolic link";
    case Reason::name_too_long: return "the name of entry {} is too long for Windows";
    case Reason::short_name_alias: return "entry {} is named like a Windows short name (\"~1\")";
    case Reason::patched_data: return "entry {} is patch data";
    case Reason::encrypted: return "entry {} is encrypted";
    case Reason::unknown_method: return "entry {} is compressed by a method the installer does not read";
    case Reason::out_of_memory:
    case Reason::index_too_large: return "it has more entries or longer names than the installer takes";
    // Catches each reason without a phrase of its own, so a new one still gives a full sentence,
    // though a vague one. It has no "{}" and so names no entry.
    default: return "the installer's extractor refuses it";
  }
}

// Opens the sentence, before the colon. It has no "{}", because the substitution is made in the
// reason's words alone.
std::string_view kind_words(FailureKind kind) {
  switch (kind) {
    case FailureKind::archive_missing: return "unreadable archive";
    case FailureKind::archive_damaged: return "damaged archive";
    case FailureKind::entry_refused: return "archive with an entry the installer will not write";
    case FailureKind::archive_too_large: return "archive too large for the installer";
    default: return "archive refused";
  }
}

// Closes the sentence, after the semicolon. It depends on the kind and not the reason, so a wrong
// checksum and a missing end record, both archive_damaged, get the same advice.
std::string_view advice(FailureKind kind) {
  switch (kind) {
    case FailureKind::archive_damaged:
    case FailureKind::archive_missing:
      return "put a sound copy in its place (make the archive again, or copy it again from where it was made)";
    case FailureKind::entry_refused: return "make the archive again without that entry, or with a name Windows takes";
    case FailureKind::archive_too_large: return "split its contents over archives the installer extracts";
    default: return "make the archive again";
  }
}

}  // namespace

// The checker puts these words before its own, as in "a file the installer reads: it cannot be
// opened; ...", so they carry no capital and no full stop.
std::string_view use_of(ReadKind kind) {
  switch (kind) {
    case ReadKind::archive: return "an archive the installer extracts";
    case ReadKind::bitmap: return "a picture the installer's windows show";
    case ReadKind::file: return "a file the installer reads";
  }
  // Reached only if kind holds a value outside the enumerators; without it the function would then
  // end without returning a value.
  return "a file the installer reads";
}

std::string archive_refusal(const zip::Outcome& outcome) {
  // Copied into a string because the view points to a literal, which cannot be edited in place.
  std::string what(reason_words(outcome.reason));
  if (std::size_t at = what.find("{}"); at != std::string::npos) {
    // The 2 is the length of "{}". An outcome without an entry name gets a question mark, so
    // "entry {} is encrypted" becomes "entry ? is encrypted" and the mark itself is not printed.
    what.replace(at, 2, outcome.entry.empty() ? std::string("?") : zip::readable_name(outcome.entry));
  }
  // The views are made into strings first because operator+ does not join a string_view to a
  // literal.
  return std::string(kind_words(outcome.kind)) + ": " + what + "; " + std::string(advice(outcome.kind));
}

// Text of any length but three comes back unchanged. With three characters the first goes before
// the point: "640" splits into "6" and "40". Whether they are digits is not checked here; the
// caller sees to that.
std::string version_text(std::string_view digits) {
  if (digits.size() != 3) return std::string(digits);
  return std::string(digits.substr(0, 1)) + "." + std::string(digits.substr(1));
}

}  // namespace zeq::cd_check
