// What the installation engine works on: the registry's view of the run, the start-up items, the
// primitives with their buffers, the two outside modules with their requests, the extraction's
// plan, the folders of the installation and the installation in hand.
#pragma once

#include <cstdint>

#include "core/fixed_text.h"
#include "engine/extraction_plan.h"
#include "engine/install_units.h"
#include "items/module_requests.h"
#include "items/startup_items.h"
#include "primitives/operating_system.h"
#include "primitives/primitives.h"
#include "registry/registry_context.h"

namespace zeq {

class EngineContext : public RegistryContext {
 public:
  EngineContext(Toolkit& toolkit_service, RecordFileSystem& record_file_service,
                OperatingSystem& os_service, FolderDialogModule& folder_dialog_module,
                UnzipModule& unzip_module, ExtractionPlan& extraction_plan)
      : RegistryContext(toolkit_service, record_file_service),
        os(os_service),
        folder_dialog(folder_dialog_module),
        unzip(unzip_module),
        plan(extraction_plan),
        primitives(buffers, os_service),
        units(os_service) {}

  // Every outside call leaves its result in return_code, which is never tested.
  void call_folder_dialog() { return_code = folder_dialog.call(folder_request); }
  void call_unzip() { return_code = unzip.call(unzip_request); }
  [[noreturn]] void end_run() { primitives.end_run(return_code); }

  OperatingSystem& os;
  FolderDialogModule& folder_dialog;
  UnzipModule& unzip;
  // What the extraction module is told of the whole installation.
  ExtractionPlan& plan;

  FixedText<80> install_folder;         // chosen in the folder dialog
  FixedText<80> version_source_folder;  // the edition's folder on the CD, NUL-terminated
  StartupItems startup;
  PrimitiveBuffers buffers;
  Primitives primitives;
  FolderDialogRequest folder_request;
  UnzipRequest unzip_request;
  // The installation in hand, kept whole or undone whole.
  InstallUnits units;
};

}  // namespace zeq
