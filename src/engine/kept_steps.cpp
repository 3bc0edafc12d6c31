#include "engine/kept_steps.h"

#include <string>

#include "core/text_assembly.h"
#include "core/windows1252.h"
#include "ui/message_boxes.h"
#include "ui/window_bookkeeping.h"

namespace zeq {

using namespace literals;

namespace {

constexpr auto cannot_replace = "Não foi possível substituir o ficheiro "_w;
constexpr auto cannot_copy = "Não foi possível copiar o ficheiro "_w;
constexpr auto cannot_note = "Não foi possível escrever o registo da instalação "_w;

constexpr auto recovered_text =
    "A última instalação foi interrompida. A instalação anterior foi reposta tal como estava."_w;
constexpr auto nothing_left_text =
    "A última instalação foi interrompida. Nada dela ficou no disco."_w;
constexpr auto incomplete_text =
    "A última instalação foi interrompida e não foi possível repô-la toda. "
    "Feche os programas ZEQ-Software e volte a iniciar a instalação."_w;
constexpr auto unreadable_text =
    "A última instalação foi interrompida, mas o seu registo (c:\\zeqinst.jnl) não pode ser lido. "
    "Nada foi alterado."_w;

std::string sentence(std::string_view lead, std::string_view name) {
  return std::string(lead) + std::string(name) + ".";
}

}  // namespace

void copy_kept(EngineContext& run) {
  const std::string source(buffer_name(run.buffers.copy_source.bytes()));
  const std::string target(buffer_name(run.buffers.copy_target.bytes()));
  if (!run.os.exists(source)) {
    run.primitives.copy_file();  // nothing to copy, as ever: the target stays as it is
    return;
  }
  if (!run.units.before_writing(target)) fail_installation(run, sentence(cannot_replace.view(), target));
  if (run.primitives.copy_file() == CopyResult::failed) fail_installation(run, sentence(cannot_copy.view(), target));
}

void create_folder_kept(EngineContext& run) {
  const std::string folder(buffer_name(run.buffers.work_path.bytes()));
  if (!run.units.before_creating_folder(folder)) {
    fail_installation(run, sentence(cannot_note.view(), journal_name));
  }
  run.primitives.create_folder();
}

void complete_kept(EngineContext& run) {
  if (!run.units.complete()) fail_installation(run, sentence(cannot_note.view(), journal_name));
}

void fail_installation(EngineContext& run, std::string_view what) {
  const std::string text = std::string(what) + " " + std::string(run.units.failure_note());
  run.plan.end_plan();
  run.units.undo();
  show_installation_error(run, text);
  close_all_windows(run);
  run.end_run();
}

void recover_interrupted_installation(EngineContext& run) {
  switch (recover_from_journal(run.os)) {
    case Recovery::none:
      return;
    case Recovery::restored:
      show_recovery_message(run, recovered_text.view());
      return;
    case Recovery::nothing_left:
      show_recovery_message(run, nothing_left_text.view());
      return;
    case Recovery::unreadable:
      show_recovery_message(run, unreadable_text.view());
      return;
    case Recovery::incomplete:
      // Installing over what could not be put back would lose it: the next start tries again.
      show_recovery_message(run, incomplete_text.view());
      run.end_run();
  }
}

}  // namespace zeq
