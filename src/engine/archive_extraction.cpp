#include "engine/archive_extraction.h"

#include <initializer_list>
#include <utility>

#include "core/text_assembly.h"
#include "engine/kept_steps.h"
#include "items/module_codes.h"
#include "ui/choice_tables.h"
#include "ui/window_bookkeeping.h"

namespace zeq {

namespace {

void extract(EngineContext& run, std::initializer_list<Piece> archive_path) {
  assemble_into(run.unzip_request.archive_path_chars(), archive_path);
  extract_archive(run);
}

// The archive's name behind the version source folder. The folder itself is left alone by the
// renaming below: a CD root or folder holding "\pos0", "1@" or "2@" must still be found.
std::span<char> archive_name(EngineContext& run) {
  std::size_t folder_length = run.version_source_folder.until_nul().size();
  return run.unzip_request.archive_path_chars().subspan(folder_length);
}

void rename_archive(EngineContext& run, std::initializer_list<std::pair<std::string_view, std::string_view>> renames) {
  for (const auto& [from, to] : renames) replace_all_same_length(archive_name(run), from, to);
  extract_archive(run);
}

}  // namespace

void extract_archive(EngineContext& run) {
  UnzipRequest& request = run.unzip_request;
  request.set_action(unzip_action);
  request.set_mode(flag_of(UnzipMode::standard));
  run.call_unzip();
  if (unzip_answer_of(request.action()) == UnzipAnswer::failed) {
    // The module has said what failed and that the disk stays as it was before the installation.
    undo_after_module_failure(run);
    close_all_windows(run);
    run.end_run();
  }
}

void extract_runtime_archives(EngineContext& run) {
  run.unzip_request.set_target_folder("c:\\");
  const Piece cd_root = nul_terminated(run.startup.cd_root);
  const Piece runtime = literal(run.choices.runtime.view());
  if (installed_runtime(run.choices.runtime).executables_archive) {
    extract(run, {cd_root, literal("runtimes\\zeqexe"), runtime, literal(".ex@")});
  }
  extract(run, {cd_root, literal("runtimes\\zeqexe"), runtime, literal(".co@")});
}

void extract_component_archives(EngineContext& run) {
  const InstallChoices& c = run.choices;
  const Piece folder = nul_terminated(run.version_source_folder);
  const Piece version = blank_padded(c.version);
  const Piece type = blank_padded(c.archive_type);
  const Piece digit = blank_padded(c.country_digit);
  const bool point_of_sale = holds(c.component, Component::point_of_sale);

  extract(run, {folder, literal(point_of_sale ? "\\pos" : "\\zeq"), version, literal("_1."), type});
  extract(run, {folder, literal("\\zeq"), version, literal("_2."), type});
  extract(run, {folder, literal("\\zeq"), version, literal("_3."), type});
  extract(run, {folder, literal("\\emp0"), version, digit, literal("."), type});
  if (!point_of_sale) return;

  // The country's point-of-sale archive with its type numbered 1, then three named from it:
  // "fac0" in place of "pos0", numbered 1, 2 and 3.
  assemble_into(run.unzip_request.archive_path_chars(),
                {folder, literal("\\pos0"), version, digit, literal("."), type});
  rename_archive(run, {{"co@", "c1@"}, {"in@", "i1@"}, {"ex@", "e1@"}});
  rename_archive(run, {{"\\pos0", "\\fac0"}});
  rename_archive(run, {{"1@", "2@"}});
  rename_archive(run, {{"2@", "3@"}});
}

}  // namespace zeq
