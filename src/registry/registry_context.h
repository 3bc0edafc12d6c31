// What the registry works on: the interface's view of the run (the versions list is a window),
// the registry files, the registry's own items and the folder of the installation in hand.
#pragma once

#include "core/fixed_text.h"
#include "registry/record_file.h"
#include "registry/registry_items.h"
#include "ui/ui_context.h"

namespace zeq {

class RegistryContext : public UiContext {
 public:
  RegistryContext(Toolkit& toolkit_service, RecordFileSystem& record_file_service)
      : UiContext(toolkit_service), record_files(record_file_service) {}

  RecordFileSystem& record_files;
  RegistryItems registry;
  VersionsListItems versions;
  // The folder of the installation in hand: found in the registry files or chosen in the list;
  // the folder dialog starts there, and the registry records the folder chosen.
  FixedText<80> destination_folder;
};

}  // namespace zeq
