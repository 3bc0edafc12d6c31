// Fakes of the installer's services for the native tests. Every call any of them answers goes
// into one journal, a line each in the order made, so a test compares the recorded operations
// with the expected sequence. The lines:
//   the operating system    "copy D:\a -> C:\b", "run hidden C:\x /s y", "check C:\f", "end run 16" ...
//   keeping undoable        "keep rename A -> B", "keep journal F", "keep read F", "keep write F" ...
//   trust in places         "examine C:\x", "protect C:\x", "protect above destination C:\x"
//   the toolkit             "toolkit <operation>[ <what it names>][ [<value set>]]"
//   the folder dialog       "folder dialog from <initial folder>"
//   the extraction module   "unzip <archive> -> <target>[ ERR]"
//   the extraction's plan   "plan <archive> | <archive> ...", "plan make way", "plan end"
//   the registry files      "registry open <name>"
//   a module released       "release ZEQDLG32", "release ZEQUNZIP"
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controller/run.h"
#include "core/fixed_text.h"
#include "items/module_requests.h"
#include "primitives/operating_system.h"
#include "registry/record_file.h"
#include "support/fake_disk.h"
#include "ui/toolkit.h"

namespace zeq::testing {

using Lines = std::vector<std::string>;

// The lines that start with one of the prefixes, and those that start with none of them.
Lines lines_of(const Lines& journal, std::initializer_list<std::string_view> prefixes);
Lines without(const Lines& journal, std::initializer_list<std::string_view> prefixes);
// The toolkit's lines with the values set field wrote left out, where a test looks at those
// values in the blocks themselves.
Lines without_values(const Lines& toolkit_lines);

// The install choices as texts, blank items empty.
struct Choices {
  std::string component, runtime, country_folder, country_digit, version, archive_type, country_bitmap,
      runtime_bitmap;
};
// Every item of the run's install choices set to these.
void assign(InstallChoices& choices, const Choices& texts);

// Thrown by the fake end of the run; the harness catches it and reads the exit code.
struct RunEnded {
  std::int32_t code;
};

class RecordingOs : public OperatingSystem {
 public:
  explicit RecordingOs(Lines& journal) : journal_(journal) {}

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
  // A name is whole from its root; "X:name" gets its drive's root, any other the current folder.
  std::optional<std::string> full_name(std::string_view name) override;
  // "examine <name>", answered from the disk's links and owners.
  NameFacts examine(std::string_view name) override;
  // "protect <folder>" (FolderAccess::installer_only) or "protect above destination <folder>";
  // a change of the disk ("protect").
  ProtectResult protect_folder(std::string_view name, FolderAccess access) override;
  // The installer's own folder is `windows_folder` + "\zeqinst", made on the disk when missing
  // ("keep own folder F"); `own_folder_fault` answers instead. The lock ("keep lock F") is held
  // elsewhere when `another_installer` says so; it leaves nothing on the disk.
  OwnFolder own_folder() override;
  Lock hold_lock(std::string_view name) override;
  Presence presence(std::string_view name) override;
  bool remove_at_restart(std::string_view name) override;
  // One change ("flush"); each file named or copied in this run that is on the disk then is
  // flushed (a disk event).
  bool flush_to_disk(const std::vector<std::string>& names) override;
  [[noreturn]] void end_run(std::int32_t code) override;

  std::string windows_folder = "C:\\WINDOWS";
  std::optional<OwnFolder::State> own_folder_fault;
  bool another_installer = false;
  bool restart_removals_refused = false;
  bool lock_held = false;

  // Files that exist, by name as the installer spells it (compared without regard to case).
  void add_file(std::string_view name, std::string_view contents = {});
  bool has_file(std::string_view name) const;

  std::string folder = "D:\\AUTORUN\\BIN";
  std::map<std::string, std::string> variables;
  // The full 105-character command lines, trailing blanks included.
  std::vector<std::string> command_lines;
  // When set, the whole work path as it stood at each change folder, NULs and blanks included.
  const FixedText<105>* work_path = nullptr;
  std::vector<std::string> change_folder_buffers;
  FakeDisk disk;

 private:
  Lines& journal_;
  std::vector<std::string> copied_;
};

std::string operation_name(std::int16_t operation);

// Answers conversations and message boxes from a script, in order, and journals every call.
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

  explicit ScriptedToolkit(Lines& journal) : journal_(journal) {}
  std::int32_t call(std::int16_t operation, std::span<std::uint8_t> block) override;

  void script(std::initializer_list<Answer> answers) { answers_.insert(answers_.end(), answers); }
  bool script_used_up() const { return answers_.empty(); }
  void clear_script() { answers_.clear(); }

  // Copies of the blocks as they were handed over: message boxes, conversations, get field (before
  // it is answered) and set field.
  std::vector<std::vector<std::uint8_t>> message_blocks;
  std::vector<std::vector<std::uint8_t>> conversation_blocks;
  std::vector<std::vector<std::uint8_t>> get_field_blocks;
  std::vector<std::vector<std::uint8_t>> set_field_blocks;
  // The definitions handed over with load panel, by panel name. Get field answers with the field
  // record from the definition of the current window (opened or selected last); a test may put a
  // definition of its own here after load panel.
  std::map<std::string, std::vector<std::uint8_t>> panels;
  std::string current_window;
  // When not zero, each converse leaves this in the first byte of the item before the field data.
  std::uint8_t converse_small_item = 0;

 private:
  Answer next(std::string_view what);
  Lines& journal_;
  std::deque<Answer> answers_;
};

class ScriptedFolderDialog : public FolderDialogModule {
 public:
  explicit ScriptedFolderDialog(Lines& journal) : journal_(journal) {}
  std::int32_t call(FolderDialogRequest& request) override;
  void release() override;

  // Each answer is a folder typed and confirmed, or std::nullopt for a cancellation.
  std::deque<std::optional<std::string>> answers;
  std::vector<FolderDialogRequest> requests;
  bool released = false;

 private:
  Lines& journal_;
};

// "archive -> target" of each extraction the journal holds, trailing blanks trimmed.
Lines extractions_in(const Lines& journal);

class ScriptedUnzip : public UnzipModule {
 public:
  explicit ScriptedUnzip(Lines& journal) : journal_(journal) {}
  std::int32_t call(UnzipRequest& request) override;
  void release() override;

  Lines extractions() const { return extractions_in(journal_); }
  std::vector<UnzipRequest> requests;
  std::optional<std::size_t> fail_at;  // zero-based call that reports "ERR"
  std::function<void()> before_call;   // for a driver that marks where the extractions start
  bool released = false;

 private:
  Lines& journal_;
};

// The extraction's plan, each call journalled.
class RecordingPlan : public ExtractionPlan {
 public:
  explicit RecordingPlan(Lines& journal) : journal_(journal) {}
  void plan_archives(const std::vector<std::string>& archives) override;
  void make_way() override;
  void end_plan() override;

 private:
  Lines& journal_;
};

// A record file system that has no files and cannot create any.
class NoRecordFiles : public RecordFileSystem {
 public:
  std::unique_ptr<RecordFile> open(std::string_view name, OpenMode mode, FileStatus& status) override;
};

// Journals each open of the record files it passes on to.
class JournalingRecordFiles : public RecordFileSystem {
 public:
  JournalingRecordFiles(RecordFileSystem& inner, Lines& journal) : inner_(inner), journal_(journal) {}
  std::unique_ptr<RecordFile> open(std::string_view name, OpenMode mode, FileStatus& status) override;

 private:
  RecordFileSystem& inner_;
  Lines& journal_;
};

// Every service faked, one journal for all of them, and a run over them.
class Harness {
 public:
  Harness();
  // Over these registry files instead of none.
  explicit Harness(std::unique_ptr<RecordFileSystem> files);
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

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
  // A fresh run over another toolkit (the toolkit's own core, say) in place of the scripted one.
  void use_toolkit(Toolkit& other);

  Lines journal;
  RecordingOs os{journal};
  ScriptedToolkit toolkit{journal};
  ScriptedFolderDialog folder_dialog{journal};
  ScriptedUnzip unzip{journal};
  RecordingPlan plan{journal};
  std::unique_ptr<RecordFileSystem> record_files;
  JournalingRecordFiles journaled_record_files;
  std::unique_ptr<Run> run;
};

}  // namespace zeq::testing
