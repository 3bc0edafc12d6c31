// Files of fixed 80-byte records, as the registry keeps them. Every operation sets a two-character
// status: "00" success, "35" file not found on opening, anything else a failure (the end of the
// file included).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zeq {

using Record = std::array<char, 80>;
using FileStatus = std::array<char, 2>;

inline constexpr FileStatus status_ok = {'0', '0'};
inline constexpr FileStatus status_not_found = {'3', '5'};
inline constexpr FileStatus status_end_of_file = {'1', '0'};
inline constexpr FileStatus status_failure = {'3', '0'};

enum class OpenMode {
  input,         // reading
  input_output,  // reading and rewriting in place
  output,        // writing: creates the file empty (only ever used on a missing file)
  extend,        // appending after the last whole record (see write)
};

class RecordFile {
 public:
  virtual ~RecordFile() = default;
  virtual FileStatus read(Record& record) = 0;
  // Replaces the record read last.
  virtual FileStatus rewrite(const Record& record) = 0;
  // In extend mode each record starts at a record boundary: a tail shorter than a record (an
  // append cut short, which no read returns) is written over, never completed into a record.
  virtual FileStatus write(const Record& record) = 0;
  virtual void close() = 0;
};

// Where a record appended in extend mode starts in a file of `size` bytes: after the last whole
// record. Every record file keeps this one rule.
constexpr std::uint64_t append_offset(std::uint64_t size) { return size - size % Record{}.size(); }

class RecordFileSystem {
 public:
  virtual ~RecordFileSystem() = default;
  // `name` is Windows-1252, with forward slashes as the registry names it. On failure the
  // result is empty and the status says why.
  virtual std::unique_ptr<RecordFile> open(std::string_view name, OpenMode mode, FileStatus& status) = 0;
};

}  // namespace zeq
