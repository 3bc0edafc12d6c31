// One installer run: every fixed-width item of the run and the services it reaches the world
// through. Each subsystem works on the items it owns, passed this object by reference.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "controller/operating_system.h"
#include "controller/primitives.h"
#include "core/fixed_text.h"
#include "engine/install_units.h"
#include "engine/module_requests.h"
#include "registry/record_file.h"
#include "ui/panels.h"
#include "ui/request_blocks.h"
#include "ui/toolkit.h"

namespace zeq {

// What is installed: written by the wizard or from a row of the versions list.
struct InstallChoices {
  FixedText<3> component;  // "pos", "apl" or "run"
  FixedText<2> runtime;    // "mf" or "rm"
  FixedText<8> country_folder;
  FixedText<1> country_digit;
  FixedText<3> version;
  FixedText<3> archive_type;  // "in@" with "mf", "co@" with "rm"
  FixedText<12> country_bitmap;
  FixedText<12> runtime_bitmap;
};

// Where the installer started and what it found there.
struct StartupItems {
  FixedText<80> start_folder;
  FixedText<80> cd_root;        // NUL-terminated
  FixedText<80> start_cd_root;  // cd_root before the drive probe
  char cd_suffix = ' ';
  FixedText<80> windows_folder;
  char uses_system32 = 'N';
};

struct UiState {
  std::array<char, 5> window_flags = {'0', '0', '0', '0', '0'};
  std::array<ConversationBlock, 5> conversations;
  NameBlock name_block;
  WindowBlock window_block;
  FieldBlock field_block;
  MessageBlock message_block;
  NullItem null_item;
  std::int16_t last_key = 0;

  UiState();
  ConversationBlock& conversation(Panel panel) { return conversations[index_of(panel)]; }
  char& window_flag(Panel panel) { return window_flags[index_of(panel)]; }
};

struct RegistryItems {
  FixedText<23> file_name{"c:/zeqexemf/zeqinst.dir"};  // the runtime suffix at positions 10-11
  FileStatus status = status_ok;
};

struct VersionsListItems {
  FixedText<4000> version_list;
  int list_position = 58;
  FixedText<57> current_row;
  FixedText<6> highest_version{"000000"};
  // The whole folder of each row, by row: a row shows only the first 40 characters of its folder.
  std::array<FixedText<69>, 70> row_folders;
};

struct Services {
  OperatingSystem& os;
  Toolkit& toolkit;
  FolderDialogModule& folder_dialog;
  UnzipModule& unzip;
  RecordFileSystem& record_files;
};

class Run {
 public:
  explicit Run(const Services& services)
      : os(services.os),
        toolkit(services.toolkit),
        folder_dialog(services.folder_dialog),
        unzip(services.unzip),
        record_files(services.record_files),
        primitives(buffers, services.os),
        units(services.os) {}

  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Every outside call leaves its result in return_code, which is never tested.
  void call_toolkit(std::int16_t operation, std::span<std::uint8_t> block) {
    return_code = toolkit.call(operation, block);
  }
  void call_folder_dialog() { return_code = folder_dialog.call(folder_request); }
  void call_unzip() { return_code = unzip.call(unzip_request); }
  [[noreturn]] void end_run() { primitives.end_run(return_code); }

  OperatingSystem& os;
  Toolkit& toolkit;
  FolderDialogModule& folder_dialog;
  UnzipModule& unzip;
  RecordFileSystem& record_files;

  std::int32_t return_code = 0;
  InstallChoices choices;
  FixedText<80> destination_folder;
  FixedText<80> install_folder;
  FixedText<80> version_source_folder;
  StartupItems startup;
  PrimitiveBuffers buffers;
  Primitives primitives;
  UiState ui;
  RegistryItems registry;
  VersionsListItems versions;
  FolderDialogRequest folder_request;
  UnzipRequest unzip_request;
  // The installation in hand, kept whole or undone whole.
  InstallUnits units;
};

}  // namespace zeq
