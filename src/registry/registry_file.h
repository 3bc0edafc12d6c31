// The registry files "c:/zeqexemf/zeqinst.dir" and "c:/zeqexerm/zeqinst.dir": one 80-byte record
// per installation made. Each operation opens the file it needs and closes it before it ends; the
// runtime suffix of the file name stays as the last operation left it, and the next operation
// starts from there.
#pragma once

#include <memory>
#include <string_view>

#include "registry/registry_context.h"
#include "registry/registry_record.h"

namespace zeq {

// Leaves in destination_folder the folder of the first usable entry of the "mf" file, then of the
// "rm" file, or blanks. The suffix stays at the file the entry came from ("rm" when none).
void find_previous_installation(RegistryContext& run);
// Records the installation in destination_folder in the file of the chosen runtime and blanks
// that folder's entries in the other runtime's file.
void register_installation(RegistryContext& run);

// The runtime suffix of the file name, positions 10 and 11.
std::string_view registry_suffix(const RegistryItems& registry);
void set_registry_suffix(RegistryItems& registry, std::string_view suffix);

// Opens the file named by the current suffix; the status tells how it went (nothing on failure).
std::unique_ptr<RecordFile> open_registry_file(RegistryContext& run, OpenMode mode);
// True when a whole record was read; the end of the file counts as a failed read.
bool read_registry_record(RegistryContext& run, RecordFile& file, RegistryRecord& record);

}  // namespace zeq
