// Reads an archive whole as an extraction would, with every one of the extractor's checks (index,
// local headers, decoding, sizes, CRC-32, data descriptors, names), and writes nothing: what the
// installer's extractor would refuse is refused here, with the same outcome.
#pragma once

#include <string_view>

#include "platform/zip/extraction.h"
#include "platform/zip/file_system.h"
#include "platform/zip/outcome.h"

namespace zeq::zip {

// The archive is read through `fs`; the extraction's files and folders go nowhere.
Outcome verify_archive(std::string_view archive_path, FileSystem& fs, const ExtractionOptions& options = {});

}  // namespace zeq::zip
