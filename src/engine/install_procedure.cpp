#include "engine/install_procedure.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/text_assembly.h"
#include "core/windows1252.h"
#include "engine/archive_extraction.h"
#include "engine/completion.h"
#include "engine/kept_steps.h"
#include "engine/shared_controls.h"
#include "engine/trusted_places.h"
#include "items/module_codes.h"
#include "registry/registry_file.h"
#include "ui/choice_tables.h"
#include "ui/message_boxes.h"
#include "ui/message_codes.h"

namespace zeq {

using namespace literals;

namespace {

constexpr auto folder_dialog_title = "Indique Directório Instalação"_w;
constexpr auto cannot_keep_journal = "Não foi possível escrever o registo da instalação "_w;

// The component's program with its runtime's extension; a blank runtime gives ".EXE".
std::string program_file(const InstallChoices& choices) {
  const RuntimeRow* runtime = runtime_row(choices.runtime);
  return std::string(edition_component(choices.component).program) +
         std::string(runtime ? runtime->program_extension : ".EXE");
}

void create_runtime_folder(EngineContext& run) {
  run.buffers.work_path.assign(runtime_folder(run));
  create_folder_kept(run);
  protect_installer_folder(run, runtime_folder(run));
}

void build_version_source_folder(EngineContext& run) {
  const InstallChoices& c = run.choices;
  assemble(run.version_source_folder, {nul_terminated(run.startup.cd_root), blank_padded(c.country_folder),
                                       literal("\\"), blank_padded(c.runtime), literal("\\"),
                                       blank_padded(c.version)});
  nul_terminate(run.version_source_folder);
}

// The dialog starts in the folder of the installation in hand; for a new one in "c:\usr\zeq",
// unless the installer was started away from the CD, where it starts in that folder.
std::string_view initial_folder(const EngineContext& run) {
  if (!run.destination_folder.is_blank()) return run.destination_folder.view();
  if (run.startup.cd_root == run.startup.start_cd_root) return "c:\\usr\\zeq";
  return run.startup.start_folder.view();
}

void ask_for_folder(EngineContext& run) {
  FolderDialogRequest& request = run.folder_request;
  request.set_action(folder_dialog_action);
  request.set_title(folder_dialog_title);
  request.set_options(folder_dialog_options);
  request.set_program_file(program_file(run.choices));
  request.set_folder(initial_folder(run));
  run.call_folder_dialog();
}

// Whether the chosen folder names something below its drive or server: the text after the first
// separator ("\", or "\\" for a network name), up to the next one, is not blank. The two pieces
// are kept in the copy buffers.
bool names_a_folder(EngineContext& run) {
  const std::string_view folder = run.folder_request.folder();
  const std::string_view separator = folder[1] == '\\' ? "\\\\" : "\\";
  const std::size_t at = std::min(folder.find(separator), folder.size());
  run.buffers.copy_source.assign(folder.substr(0, at));
  const std::string_view rest = folder.substr(std::min(at + separator.size(), folder.size()));
  run.buffers.copy_target.assign(rest.substr(0, rest.find(separator)));
  return !run.buffers.copy_target.is_blank();
}

enum class FolderAnswer { accepted, given_up };

// Asks until a folder is accepted or the user gives up.
FolderAnswer choose_folder(EngineContext& run) {
  for (;;) {
    ask_for_folder(run);
    if (folder_dialog_answer_of(run.folder_request.action()) == FolderDialogAnswer::cancelled) {
      const BoxReply cancel = meaning_of<BoxReply>(ask(run, Question::cancel_installation));
      if (cancel == BoxReply::yes) return FolderAnswer::given_up;
      continue;
    }
    if (names_a_folder(run)) return FolderAnswer::accepted;
    switch (meaning_of<BoxReply>(ask(run, Question::repeat_folder))) {
      case BoxReply::yes: continue;
      case BoxReply::no: return FolderAnswer::accepted;  // the drive or server root itself
      case BoxReply::none: break;
    }
    return FolderAnswer::given_up;  // the box was closed without an answer
  }
}

}  // namespace

std::string_view runtime_folder(const EngineContext& run) {
  return installed_runtime(run.choices.runtime).folder;
}

void run_install_procedure(EngineContext& run) {
  check_installation_places(run, runtime_places(run));
  if (!run.units.begin(runtime_folder(run))) {
    fail_installation(run, std::string(cannot_keep_journal.view()) + run.units.journal() + ".");
  }
  const bool runtime_only = holds(run.choices.component, Component::runtime_only);
  // The folder names the component's archives, which the extraction is told of with the
  // runtime's before the first of them.
  if (!runtime_only) build_version_source_folder(run);
  run.plan.plan_archives(planned_archives(run));
  create_runtime_folder(run);
  install_system_controls(run);
  install_zeqexe_controls(run);
  extract_runtime_archives(run);
  if (runtime_only) {
    complete_installation(run);
    return;
  }

  run.plan.make_way();
  if (choose_folder(run) == FolderAnswer::given_up) {
    run.plan.end_plan();
    // Cancelled: the disk goes back to what it was before the run, as after a failure; the
    // caller then starts over (the wizard) or ends the run (an update).
    undo_cancelled_installation(run);
    return;
  }

  const std::string_view chosen = run.folder_request.folder();
  run.install_folder.assign(chosen);
  run.unzip_request.set_target_folder(chosen);
  run.destination_folder.assign(chosen);
  check_destination(run, buffer_name(run.install_folder.bytes()));
  // Both registry files: recording the folder under one runtime blanks it in the other's.
  if (!run.units.enter_component(trim_blanks(chosen), {"c:/zeqexemf/zeqinst.dir", "c:/zeqexerm/zeqinst.dir"})) {
    fail_installation(run, std::string(cannot_keep_journal.view()) + run.units.journal() + ".");
  }
  make_folders_above(run, buffer_name(run.install_folder.bytes()));
  register_installation(run);
  extract_component_archives(run);
  complete_installation(run);
}

}  // namespace zeq
