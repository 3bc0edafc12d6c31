// One installer run: every item of the run and the services it reaches the world through. Each
// subsystem sees the run through its own view: the interface through UiContext, the registry
// through RegistryContext, the engine through EngineContext; the controller sees it whole.
#pragma once

#include "engine/engine_context.h"
#include "items/module_requests.h"
#include "primitives/operating_system.h"
#include "registry/record_file.h"
#include "ui/toolkit.h"

namespace zeq {

struct Services {
  OperatingSystem& os;
  Toolkit& toolkit;
  FolderDialogModule& folder_dialog;
  UnzipModule& unzip;
  RecordFileSystem& record_files;
  ExtractionPlan& plan;
};

class Run : public EngineContext {
 public:
  explicit Run(const Services& services)
      : EngineContext(services.toolkit, services.record_files, services.os, services.folder_dialog,
                      services.unzip, services.plan) {}
};

}  // namespace zeq
