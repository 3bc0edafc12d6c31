#include "controller/startup.h"

#include <algorithm>
#include <string>

#include "core/text_assembly.h"
#include "items/startup_flags.h"
#include "ui/message_boxes.h"

namespace zeq {

namespace {

constexpr std::string_view cd_marker = "AUTORUN\\BIN";

// A blank suffix is harmless at the end of a name.
Piece suffix_piece(const char& suffix) {
  return {meaning_of<CdSuffix>(suffix) == CdSuffix::none ? std::string_view()
                                                         : std::string_view(&suffix, 1)};
}

void read_start_folder(Run& run) {
  Primitives& os = run.primitives;
  os.get_current_folder();
  for (std::size_t position = 1; position <= run.buffers.work_path.width; ++position) {
    os.upper_case_character(position);
  }
  run.startup.start_folder.assign(
      run.buffers.work_path.view().substr(0, run.startup.start_folder.width));
}

// Splits the start-up folder at "AUTORUN\BIN": the text before it is the CD root, the first
// character after it the suffix.
void split_at_cd_marker(Run& run) {
  std::string_view path = run.buffers.work_path.view();
  StartupItems& s = run.startup;
  FixedText<80> after;
  std::size_t at = path.find(cd_marker);
  if (at == std::string_view::npos) {
    s.cd_root.assign(path.substr(0, s.cd_root.width));
  } else {
    s.cd_root.assign(path.substr(0, at));
    std::string_view rest = path.substr(at + cd_marker.size());
    after.assign(rest.substr(0, rest.find(cd_marker)));
  }
  s.cd_suffix = after[0];
  nul_terminate_after_nuls(s.cd_root.bytes());
  s.start_cd_root = s.cd_root;
}

// Looks for the installer on the CD root, then at the roots of the drives D: to Z:; without the
// CD the run ends with the CD error. A drive found by the probe is its root ("E:\"): the bare
// "E:" would name that drive's current folder, which the change to the CD folder below moves, so
// every later path on the CD would land inside "autorun\bin".
void check_cd(Run& run) {
  StartupItems& s = run.startup;
  PrimitiveBuffers& b = run.buffers;
  char probe = 'C';
  for (;;) {
    b.clear_file_details();
    assemble(b.work_path, {nul_terminated(s.cd_root), literal("autorun\\bin\\setup.exe"),
                           suffix_piece(s.cd_suffix)});
    run.primitives.check_file_exists();
    if (b.file_found()) return;
    ++probe;
    if (probe > 'Z' || s.cd_root[1] != ':') {
      show_cd_error(run);
      run.end_run();
    }
    s.cd_root.fill('\0');
    s.cd_root[0] = probe;
    s.cd_root[1] = ':';
    s.cd_root[2] = '\\';
  }
}

void set_toolkit_variable(Run& run, std::string_view name, std::string_view file) {
  PrimitiveBuffers& b = run.buffers;
  b.environment_name.assign(name);
  assemble(b.environment_value, {nul_terminated(run.startup.cd_root), literal(file)});
  run.primitives.set_environment_variable();
}

}  // namespace

void prepare_startup_environment(Run& run) {
  StartupItems& s = run.startup;
  PrimitiveBuffers& b = run.buffers;

  read_start_folder(run);
  split_at_cd_marker(run);
  check_cd(run);

  assemble(b.work_path, {nul_terminated(s.cd_root), literal("autorun\\bin"), suffix_piece(s.cd_suffix)});
  run.primitives.change_folder();

  set_toolkit_variable(run, "sp2cfg", "autorun\\bin\\zeqsp2.cfg");
  set_toolkit_variable(run, "hjxcfg", "autorun\\bin\\zeqhjx.cfg");

  b.environment_name.assign("windir");
  b.environment_value.clear();
  run.primitives.read_environment_variable();
  s.windows_folder = b.environment_value;

  s.uses_system32 = flag_of(SystemFolder::system);
  b.clear_file_details();
  assemble(b.work_path, {blank_padded(s.windows_folder), literal("\\system32\\msvcrt.dll")});
  run.primitives.check_file_exists();
  if (b.file_found()) s.uses_system32 = flag_of(SystemFolder::system32);
}

}  // namespace zeq
