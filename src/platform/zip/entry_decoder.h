// Decodes one entry's data (stored or deflate) and checks it against the index: no more bytes than
// declared ever reach the output, then the exact size and the CRC-32. Decoding knows nothing of
// files or threads: the input is the entry's compressed bytes piece by piece, the output takes the
// checked bytes, so a worker can decode an entry while the calling thread reads the next.
#pragma once

#include <cstdint>
#include <span>

#include "platform/zip/inflater.h"
#include "platform/zip/outcome.h"

namespace zeq::zip {

struct Entry;

class EntryDecoder {
 public:
  // The entry's compressed bytes, piece by piece; an empty piece ends them (all given, or the
  // reading failed, which the input itself keeps).
  using Input = Inflater::Input;
  // Takes the decoded bytes in pieces of at most Inflater::output_piece; false stops the decoding.
  using Output = Inflater::Output;

  enum class Status {
    complete,  // all data decoded and found as declared
    damaged,   // `reason` says what was found wrong
    stopped,   // the output refused a piece
  };
  struct Result {
    Status status = Status::complete;
    Reason reason = Reason::none;
  };

  Result decode(const Entry& entry, Input& input, Output& output);

 private:
  Inflater inflater_;
};

}  // namespace zeq::zip
