#include "engine/archive_extraction.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/fixed_text.h"
#include "core/text_assembly.h"
#include "engine/kept_steps.h"
#include "items/module_codes.h"
#include "ui/choice_tables.h"
#include "ui/window_bookkeeping.h"

namespace zeq {

namespace {

// Each archive of a group in turn: its path assembled in `request`'s archive path, then `each`
// called (to extract it, or to list it in the plan).
template <typename Each>
class ArchivePaths {
 public:
  ArchivePaths(EngineContext& run, UnzipRequest& request, Each& each) : run_(run), request_(request), each_(each) {}

  void runtime() {
    const Piece cd_root = nul_terminated(run_.startup.cd_root);
    const Piece runtime = literal(run_.choices.runtime.view());
    if (installed_runtime(run_.choices.runtime).executables_archive) {
      path({cd_root, literal("runtimes\\zeqexe"), runtime, literal(".ex@")});
    }
    path({cd_root, literal("runtimes\\zeqexe"), runtime, literal(".co@")});
  }

  void component() {
    const InstallChoices& c = run_.choices;
    const Piece folder = nul_terminated(run_.version_source_folder);
    const Piece version = blank_padded(c.version);
    const Piece type = blank_padded(c.archive_type);
    const Piece digit = blank_padded(c.country_digit);
    const bool point_of_sale = holds(c.component, Component::point_of_sale);

    path({folder, literal(point_of_sale ? "\\pos" : "\\zeq"), version, literal("_1."), type});
    path({folder, literal("\\zeq"), version, literal("_2."), type});
    path({folder, literal("\\zeq"), version, literal("_3."), type});
    path({folder, literal("\\emp0"), version, digit, literal("."), type});
    if (!point_of_sale) return;

    // The country's point-of-sale archive with its type numbered 1, then three named from it:
    // "fac0" in place of "pos0", numbered 1, 2 and 3.
    assemble_into(request_.archive_path_chars(), {folder, literal("\\pos0"), version, digit, literal("."), type});
    renamed({{"co@", "c1@"}, {"in@", "i1@"}, {"ex@", "e1@"}});
    renamed({{"\\pos0", "\\fac0"}});
    renamed({{"1@", "2@"}});
    renamed({{"2@", "3@"}});
  }

 private:
  void path(std::initializer_list<Piece> pieces) {
    assemble_into(request_.archive_path_chars(), pieces);
    each_();
  }

  // The archive's name behind the version source folder. The folder itself is left alone by the
  // renaming: a CD root or folder holding "\pos0", "1@" or "2@" must still be found.
  std::span<char> archive_name() {
    std::size_t folder_length = run_.version_source_folder.until_nul().size();
    return request_.archive_path_chars().subspan(folder_length);
  }

  void renamed(std::initializer_list<std::pair<std::string_view, std::string_view>> renames) {
    for (const auto& [from, to] : renames) replace_all_same_length(archive_name(), from, to);
    each_();
  }

  EngineContext& run_;
  UnzipRequest& request_;
  Each& each_;
};

template <typename Each>
ArchivePaths<Each> archive_paths(EngineContext& run, UnzipRequest& request, Each& each) {
  return ArchivePaths<Each>(run, request, each);
}

}  // namespace

void extract_archive(EngineContext& run) {
  UnzipRequest& request = run.unzip_request;
  request.set_action(unzip_action);
  request.set_mode(flag_of(UnzipMode::standard));
  run.call_unzip();
  if (unzip_answer_of(request.action()) == UnzipAnswer::failed) {
    // The module has said what failed and that the disk stays as it was before the installation.
    run.plan.end_plan();
    undo_after_module_failure(run);
    close_all_windows(run);
    run.end_run();
  }
}

void extract_runtime_archives(EngineContext& run) {
  run.unzip_request.set_target_folder("c:\\");
  auto extract = [&run] { extract_archive(run); };
  archive_paths(run, run.unzip_request, extract).runtime();
}

void extract_component_archives(EngineContext& run) {
  auto extract = [&run] { extract_archive(run); };
  archive_paths(run, run.unzip_request, extract).component();
}

std::vector<std::string> planned_archives(EngineContext& run) {
  std::vector<std::string> archives;
  UnzipRequest scratch;
  auto list = [&] { archives.emplace_back(trim_blanks(scratch.archive_path())); };
  auto paths = archive_paths(run, scratch, list);
  paths.runtime();
  if (!holds(run.choices.component, Component::runtime_only)) paths.component();
  return archives;
}

}  // namespace zeq
