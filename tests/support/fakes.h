// Fakes of the installer's services for the native tests. Each records every call in the order
// made, so a test can compare the recorded operations with the expected sequence.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "primitives/operating_system.h"
#include "controller/run.h"
#include "items/module_requests.h"
#include "registry/record_file.h"
#include "support/fake_disk.h"
#include "ui/toolkit.h"

namespace zeq::testing {

// Thrown by the fake end of the run; the harness catches it and reads the exit code.
struct RunEnded {
  std::int32_t code;
};

// Records operations as readable lines such as "copy D:\a -> C:\b" or "run hidden C:\x /s y".
class RecordingOs : public OperatingSystem {
 public:
  std::string current_folder() override;
  void create_folder(std::string_view name) override;
  void set_drive(char letter) override;
  void change_folder(std::string_view name) override;
  CopyResult copy_file(std::string_view source, std::string_view target) override;
  FileDetails file_details(std::string_view name) override;
  void run_command_line(std::string_view line, CommandWindow window) override;
  void set_environment(std::string_view name, std::string_view value) override;
  std::optional<std::string> environment(std::string_view name) override;
  bool exists(std::string_view name) override;
  bool rename(std::string_view from, std::string_view to, bool replace_existing) override;
  bool remove_file(std::string_view name) override;
  bool remove_empty_folder(std::string_view name) override;
  bool append_durably(std::string_view name, std::string_view bytes) override;
  // Counted as a change of its own ("journal"): what a process that is killed leaves is the same.
  bool append(std::string_view name, std::string_view bytes) override { return append_durably(name, bytes); }
  FileContents read_file(std::string_view name) override;
  bool write_file_durably(std::string_view name, std::string_view bytes) override;
  [[noreturn]] void end_run(std::int32_t code) override;

  // Files that exist, by name as the installer spells it (compared without regard to case).
  void add_file(std::string_view name, std::string_view contents = {});
  bool has_file(std::string_view name) const;

  std::string folder = "D:\\AUTORUN\\BIN";
  std::map<std::string, std::string> variables;
  std::vector<std::string> operations;
  // The full 105-character command lines, trailing blanks included.
  std::vector<std::string> command_lines;
  // What an installation does to keep itself undoable (renames, removals, its journal), apart
  // from the primitives' operations above.
  std::vector<std::string> keeping_operations;
  FakeDisk disk;
};

struct ToolkitCall {
  std::int16_t operation;
  std::string detail;  // panel or window name, field id, message title: what identifies the call
  friend bool operator==(const ToolkitCall&, const ToolkitCall&) = default;
};
std::string operation_name(std::int16_t operation);
// So that a failed comparison of call sequences reads as the operations.
inline void PrintTo(const ToolkitCall& call, std::ostream* out) {
  *out << operation_name(call.operation) << (call.detail.empty() ? "" : " ") << call.detail;
}

// Answers conversations and message boxes from a script, in order, and records every call.
// Each call returns 1000 plus its operation code, so an exit code tells which call came last.
class ScriptedToolkit : public Toolkit {
 public:
  struct Answer {
    std::int16_t key_code = 0;
    std::string field_name;
    std::optional<std::string> field_data;  // replaces the conversation's field data
    char reply = '\0';                     // for message boxes
  };
  static Answer key(std::int16_t code, std::string_view field = {}) {
    return {code, std::string(field), std::nullopt, '\0'};
  }
  static Answer select(std::int16_t code, std::string_view data) {
    return {code, {}, std::string(data), '\0'};
  }
  static Answer reply(char code) { return {0, {}, std::nullopt, code}; }

  std::int32_t call(std::int16_t operation, std::span<std::uint8_t> block) override;

  void script(std::initializer_list<Answer> answers) { answers_.insert(answers_.end(), answers); }
  bool script_used_up() const { return answers_.empty(); }

  std::vector<ToolkitCall> calls;
  // Copies of the message blocks and conversation blocks as they were handed over.
  std::vector<std::vector<std::uint8_t>> message_blocks;
  std::vector<std::vector<std::uint8_t>> conversation_blocks;
  // The definitions handed over with load panel, by panel name. Get field answers with the field
  // record from the definition of the current window (opened or selected last); a test may put a
  // definition of its own here after load panel.
  std::map<std::string, std::vector<std::uint8_t>> panels;
  std::string current_window;
  // Copies of the field blocks handed over with set field.
  std::vector<std::vector<std::uint8_t>> set_field_blocks;
  // When not zero, each converse leaves this in the first byte of the item before the field data.
  std::uint8_t converse_small_item = 0;

 private:
  Answer next(std::string_view what);
  std::deque<Answer> answers_;
};

class ScriptedFolderDialog : public FolderDialogModule {
 public:
  std::int32_t call(FolderDialogRequest& request) override;
  void release() override { released = true; }

  // Each answer is a folder typed and confirmed, or std::nullopt for a cancellation.
  std::deque<std::optional<std::string>> answers;
  std::vector<FolderDialogRequest> requests;
  bool released = false;
};

class ScriptedUnzip : public UnzipModule {
 public:
  std::int32_t call(UnzipRequest& request) override;
  void release() override { released = true; }

  // "archive -> target" per call, trailing blanks trimmed.
  std::vector<std::string> extractions;
  std::vector<UnzipRequest> requests;
  std::optional<std::size_t> fail_at;  // zero-based call that reports "ERR"
  bool released = false;
};

// A record file system that has no files and cannot create any.
class NoRecordFiles : public RecordFileSystem {
 public:
  std::unique_ptr<RecordFile> open(std::string_view name, OpenMode mode, FileStatus& status) override;
  std::vector<std::string> opened;
};

// Every service faked, and a run over them.
class Harness {
 public:
  Harness();
  // Over these registry files instead of none.
  explicit Harness(std::unique_ptr<RecordFileSystem> files);
  // Runs the installer to its end and returns the exit code.
  std::int32_t run_installer();
  // Runs an operation; returns the exit code when it ended the run, nothing when it returned.
  template <typename Operation>
  std::optional<std::int32_t> until_end(Operation&& operation) {
    try {
      operation(*run);
    } catch (const RunEnded& ended) {
      return ended.code;
    }
    return std::nullopt;
  }

  RecordingOs os;
  ScriptedToolkit toolkit;
  ScriptedFolderDialog folder_dialog;
  ScriptedUnzip unzip;
  std::unique_ptr<RecordFileSystem> record_files;
  std::unique_ptr<Run> run;
};

std::string operation_name(std::int16_t operation);

}  // namespace zeq::testing
