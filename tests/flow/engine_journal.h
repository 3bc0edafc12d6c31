// A run for the installation engine's flow tests: every outside call (operating system, toolkit,
// folder dialog, extraction module, registry files) goes into one journal in the order made, so a
// test compares the whole road with one expected sequence.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "controller/startup.h"
#include "engine/install_procedure.h"
#include "support/fakes.h"

namespace zeq::testing {

// The recording operating system, which also keeps the whole work path handed to change folder.
class EngineOs : public RecordingOs {
 public:
  void change_folder(std::string_view name) override {
    if (work_path) change_folder_buffers.emplace_back(work_path->view());
    RecordingOs::change_folder(name);
  }
  const FixedText<105>* work_path = nullptr;
  std::vector<std::string> change_folder_buffers;
};

class EngineRun {
 public:
  explicit EngineRun(std::unique_ptr<RecordFileSystem> files = std::make_unique<NoRecordFiles>())
      : h(std::move(files)),
        toolkit_(h.toolkit, os.operations),
        folder_dialog_(h.folder_dialog, os.operations),
        unzip_(h.unzip, os.operations),
        record_files_(*h.record_files, os.operations) {
    h.run = std::make_unique<Run>(Services{os, toolkit_, folder_dialog_, unzip_, record_files_});
    os.work_path = &h.run->buffers.work_path;
    os.variables["windir"] = "C:\\WINDOWS";
    os.add_file("C:\\WINDOWS\\system32\\msvcrt.dll");
  }

  Run& run() { return *h.run; }
  std::vector<std::string>& journal() { return os.operations; }

  // The start-up environment as the installer finds it from `folder`, with the installer on the
  // CD as `setup_exe`; the journal starts empty after it.
  void start_from(std::string_view folder, std::string_view setup_exe) {
    os.folder = std::string(folder);
    os.add_file(setup_exe);
    h.until_end(prepare_startup_environment);
    journal().clear();
    os.change_folder_buffers.clear();
  }

  // The install choices as the wizard leaves them.
  void choose(std::string_view component, std::string_view runtime, std::string_view country_folder = "",
              std::string_view country_digit = "", std::string_view version = "",
              std::string_view archive_type = "") {
    InstallChoices& c = run().choices;
    c.component.assign(component);
    c.runtime.assign(runtime);
    c.country_folder.assign(country_folder);
    c.country_digit.assign(country_digit);
    c.version.assign(version);
    c.archive_type.assign(archive_type);
  }

  void open_windows(std::initializer_list<Panel> panels) {
    for (Panel panel : panels) run().ui.window_flag(panel) = '1';
  }

  // The exit code when the procedure ended the run, nothing when it returned.
  std::optional<std::int32_t> install() { return h.until_end(run_install_procedure); }

  Harness h;  // its toolkit and modules answer; its run is replaced by one over the journal
  EngineOs os;

 private:
  class JournalingToolkit : public Toolkit {
   public:
    JournalingToolkit(ScriptedToolkit& inner, std::vector<std::string>& journal)
        : inner_(inner), journal_(journal) {}
    std::int32_t call(std::int16_t operation, std::span<std::uint8_t> block) override {
      std::int32_t result = inner_.call(operation, block);
      std::string line = "toolkit " + operation_name(operation);
      std::string_view detail = trim_blanks(inner_.calls.back().detail);
      if (!detail.empty()) line += " " + std::string(detail);
      journal_.push_back(line);
      return result;
    }

   private:
    ScriptedToolkit& inner_;
    std::vector<std::string>& journal_;
  };

  class JournalingFolderDialog : public FolderDialogModule {
   public:
    JournalingFolderDialog(ScriptedFolderDialog& inner, std::vector<std::string>& journal)
        : inner_(inner), journal_(journal) {}
    std::int32_t call(FolderDialogRequest& request) override {
      journal_.push_back("folder dialog from " + std::string(trim_blanks(until_nul(request.folder()))));
      return inner_.call(request);
    }
    void release() override { inner_.release(); }

   private:
    ScriptedFolderDialog& inner_;
    std::vector<std::string>& journal_;
  };

  class JournalingUnzip : public UnzipModule {
   public:
    JournalingUnzip(ScriptedUnzip& inner, std::vector<std::string>& journal) : inner_(inner), journal_(journal) {}
    std::int32_t call(UnzipRequest& request) override {
      std::int32_t result = inner_.call(request);
      journal_.push_back("unzip " + inner_.extractions.back() + (request.action() == "ERR" ? " ERR" : ""));
      return result;
    }
    void release() override { inner_.release(); }

   private:
    ScriptedUnzip& inner_;
    std::vector<std::string>& journal_;
  };

  class JournalingRecordFiles : public RecordFileSystem {
   public:
    JournalingRecordFiles(RecordFileSystem& inner, std::vector<std::string>& journal)
        : inner_(inner), journal_(journal) {}
    std::unique_ptr<RecordFile> open(std::string_view name, OpenMode mode, FileStatus& status) override {
      journal_.push_back("registry open " + std::string(name));
      return inner_.open(name, mode, status);
    }

   private:
    RecordFileSystem& inner_;
    std::vector<std::string>& journal_;
  };

  JournalingToolkit toolkit_;
  JournalingFolderDialog folder_dialog_;
  JournalingUnzip unzip_;
  JournalingRecordFiles record_files_;
};

// The journal without the registry's lines, whose own tests look at them.
inline std::vector<std::string> without_registry(const std::vector<std::string>& journal) {
  std::vector<std::string> out;
  for (const std::string& line : journal) {
    if (line.rfind("registry ", 0) != 0) out.push_back(line);
  }
  return out;
}

}  // namespace zeq::testing
