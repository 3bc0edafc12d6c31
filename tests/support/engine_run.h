// A run for the installation engine's flow tests: the start-up as the installer finds it, the
// install choices as the wizard leaves them, then one step of the engine or the whole install
// procedure, compared by its journal.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "controller/startup.h"
#include "engine/install_procedure.h"
#include "support/fakes.h"

namespace zeq::testing {

class EngineRun {
 public:
  explicit EngineRun(std::unique_ptr<RecordFileSystem> files = std::make_unique<NoRecordFiles>())
      : h(std::move(files)), os(h.os) {
    os.work_path = &h.run->buffers.work_path;
    os.add_file("C:\\WINDOWS\\system32\\msvcrt.dll");
  }

  Run& run() { return *h.run; }
  // The journal without what the installation does to keep itself undoable, whose own tests
  // look at the disk it leaves, and without what the extraction is told of its plan, which its
  // own tests look at beside the extractions.
  Lines journal() const { return without(h.journal, {"keep ", "plan "}); }

  // The start-up environment as the installer finds it from `folder`, with the installer on the
  // CD as `setup_exe`; the journal starts empty after it.
  void start_from(std::string_view folder, std::string_view setup_exe) {
    os.folder = std::string(folder);
    os.add_file(setup_exe);
    h.until_end(prepare_startup_environment);
    h.journal.clear();
    os.change_folder_buffers.clear();
  }

  // The install choices as the wizard leaves them.
  void choose(std::string_view component, std::string_view runtime, std::string_view country_folder = "",
              std::string_view country_digit = "", std::string_view version = "",
              std::string_view archive_type = "") {
    assign(run().choices, {std::string(component), std::string(runtime), std::string(country_folder),
                           std::string(country_digit), std::string(version), std::string(archive_type), "", ""});
  }

  void open_windows(std::initializer_list<Panel> panels) {
    for (Panel panel : panels) run().ui.window_flag(panel) = '1';
  }

  // The exit code when the procedure ended the run, nothing when it returned.
  std::optional<std::int32_t> install() { return h.until_end(run_install_procedure); }

  Harness h;
  RecordingOs& os;
};

// The journal without the registry's lines, whose own tests look at them.
inline Lines without_registry(const Lines& journal) { return without(journal, {"registry "}); }

}  // namespace zeq::testing
