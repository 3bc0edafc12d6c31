#include "engine/shared_controls.h"

#include <string_view>

#include "core/text_assembly.h"
#include "engine/install_procedure.h"
#include "engine/kept_steps.h"
#include "engine/trusted_places.h"
#include "items/startup_flags.h"

namespace zeq {

namespace {

struct SystemFolderNames {
  std::string_view folder;
  std::string_view comdlg32;
  std::string_view mvzipunz;
  std::string_view regsvr32;  // ends in one blank, ahead of the control's path
};

constexpr SystemFolderNames system32_names = {"\\system32", "\\system32\\comdlg32.ocx", "\\system32\\mvzipunz.ocx",
                                              "\\system32\\regsvr32.exe /s "};
constexpr SystemFolderNames system_names = {"\\system", "\\system\\comdlg32.ocx", "\\system\\mvzipunz.ocx",
                                            "\\system\\regsvr32.exe /s "};

const SystemFolderNames& system_folder_names(const EngineContext& run) {
  return meaning_of<SystemFolder>(run.startup.uses_system32) == SystemFolder::system32
             ? system32_names
             : system_names;
}

// The Windows folder as a piece: up to its first blank.
Piece windows_folder(const EngineContext& run) { return blank_padded(run.startup.windows_folder); }
// The drive of the Windows folder: its first three characters as they stand, such as C:\.
constexpr std::size_t drive_width = 3;
Piece windows_drive(const EngineContext& run) {
  return literal(run.startup.windows_folder.view().substr(0, drive_width));
}
// The runtime code as stored, both characters.
Piece runtime_code(const EngineContext& run) { return literal(run.choices.runtime.view()); }

bool in_system_folder(EngineContext& run, std::string_view control) {
  PrimitiveBuffers& b = run.buffers;
  b.clear_file_details();
  assemble(b.work_path, {windows_folder(run), literal(control)});
  run.primitives.check_file_exists();
  return b.file_found();
}

void copy_from_cd(EngineContext& run, std::string_view cd_file) {
  assemble(run.buffers.copy_source, {nul_terminated(run.startup.cd_root), literal(cd_file)});
  run.primitives.copy_file();
}

// A copy of the installation's own, undone with it. The controls of the system folder are not:
// they are shared and registered for every program, and stay once placed.
void copy_from_cd_kept(EngineContext& run, std::string_view cd_file) {
  assemble(run.buffers.copy_source, {nul_terminated(run.startup.cd_root), literal(cd_file)});
  copy_kept(run);
}

void copy_into_system_folder(EngineContext& run, std::string_view cd_file, std::string_view control) {
  assemble(run.buffers.copy_target, {windows_folder(run), literal(control)});
  copy_from_cd(run, cd_file);
}

void register_in_system_folder(EngineContext& run, std::string_view control) {
  assemble(run.buffers.work_path, {windows_folder(run), literal(system_folder_names(run).regsvr32),
                                   windows_folder(run), literal(control)});
  run.primitives.run_command_line(CommandWindow::hidden);
}

// The copy goes to the ZEQEXE folder, the drive of Windows followed by "ZEQEXE" and the runtime;
// its registration names the copy up to its first blank.
void copy_and_register_in_zeqexe_folder(EngineContext& run, std::string_view cd_file, std::string_view name) {
  PrimitiveBuffers& b = run.buffers;
  assemble(b.copy_target, {windows_drive(run), literal("ZEQEXE"), runtime_code(run), literal(name)});
  copy_from_cd_kept(run, cd_file);
  assemble(b.work_path, {windows_folder(run), literal(system_folder_names(run).regsvr32),
                         blank_padded(b.copy_target)});
  run.primitives.run_command_line(CommandWindow::hidden);
}

}  // namespace

void install_system_controls(EngineContext& run) {
  const SystemFolderNames& names = system_folder_names(run);

  if (!in_system_folder(run, names.comdlg32)) {
    copy_into_system_folder(run, "autorun\\bin\\comdlg32.ocx", names.comdlg32);
    register_in_system_folder(run, names.comdlg32);
  }
  if (!in_system_folder(run, names.mvzipunz)) {
    copy_into_system_folder(run, "autorun\\bin\\mvzipunz.ocx", names.mvzipunz);
  }
  // Both are registered whether or not they were copied; a fresh comdlg32.ocx so twice.
  register_in_system_folder(run, names.comdlg32);
  register_in_system_folder(run, names.mvzipunz);

  assemble(run.buffers.copy_target, {literal("c:\\zeqexe"), runtime_code(run), literal("\\msvbvm50.dll")});
  copy_from_cd_kept(run, "autorun\\bin\\msvbvm50.dll");
}

void install_zeqexe_controls(EngineContext& run) {
  // Only the runtime folder on drive c: is created beforehand; with Windows on another drive the
  // ZEQEXE folder would not exist and both copies would fail.
  assemble(run.buffers.work_path, {windows_drive(run), literal("ZEQEXE"), runtime_code(run)});
  create_folder_kept(run);
  // With Windows on c: the same folder as the runtime folder, protected already.
  const std::string folder = zeqexe_folder(run);
  if (!same_name(folder, runtime_folder(run))) protect_installer_folder(run, folder);

  copy_and_register_in_zeqexe_folder(run, "autorun\\bin\\comdlg32.ocx", "\\comdlg32.ocx");
  copy_and_register_in_zeqexe_folder(run, "autorun\\bin\\mvzipunz.ocx", "\\mvzipunz.ocx");
}

std::string system_folder(const EngineContext& run) {
  FixedText<80> folder;
  assemble(folder, {windows_folder(run), literal(system_folder_names(run).folder)});
  return std::string(buffer_name(folder.bytes()));
}

std::string zeqexe_folder(const EngineContext& run) {
  FixedText<80> folder;
  assemble(folder, {windows_drive(run), literal("ZEQEXE"), runtime_code(run)});
  return std::string(buffer_name(folder.bytes()));
}

}  // namespace zeq
