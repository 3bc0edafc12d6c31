// The CD check's report in the words of the maker who presses the CD: what is wrong with a file
// and what to do about it, rather than the extractor's own names for its outcomes.
#pragma once

#include <string>
#include <string_view>

#include "cd_roads.h"
#include "platform/zip/outcome.h"

namespace zeq::cd_check {

// What the installer does with a file of this kind ("an archive the installer extracts").
std::string_view use_of(ReadKind kind);

// Why the extractor refuses an archive and what to do, as one sentence: "damaged archive: the data
// of entry dados/x.txt does not match its checksum (CRC-32); put a sound copy in its place ...".
std::string archive_refusal(const zip::Outcome& outcome);

// A version in the three digits of the edition folders ("640") as the maker writes it ("6.40").
std::string version_text(std::string_view digits);

}  // namespace zeq::cd_check
