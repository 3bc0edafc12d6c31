/*
 * Carries out the disk-changing steps of an installation so that they can be undone, and settles
 * at start-up what an interrupted run left. At start-up hold_single_installation comes first,
 * because it takes the lock and gives run.units the journal's place, which
 * recover_interrupted_installation then reads. During the installation the copy and folder steps
 * ask run.units to note or keep aside before run.primitives acts on the names in the shared
 * buffers. A step that fails goes through fail_installation, which undoes the units, says so and
 * ends the run; otherwise complete_kept closes the installation.
 */
#include "engine/kept_steps.h"

#include <algorithm>
#include <string>

#include "core/text_assembly.h"
#include "core/windows1252.h"
#include "engine/trusted_places.h"
#include "ui/message_boxes.h"
#include "ui/window_bookkeeping.h"

namespace zeq {

using namespace literals;

namespace {

// These three leads end in a blank because sentence() puts the name straight behind them, followed
// by a full stop.
constexpr auto cannot_replace = "Não foi possível substituir o ficheiro "_w;
constexpr auto cannot_copy = "Não foi possível copiar o ficheiro "_w;
constexpr auto cannot_note = "Não foi possível escrever o registo da instalação "_w;

constexpr auto recovered_text =
    "A última instalação foi interrompida. A instalação anterior foi reposta tal como estava."_w;
constexpr auto nothing_left_text =
    "A última instalação foi interrompida. Nada dela ficou no disco."_w;
// Used for two findings: the lock held elsewhere, and the journal open in another installer.
constexpr auto running_text =
    "Já está a decorrer uma instalação do ZEQ-Software neste computador. Espere que termine: "
    "esta termina aqui sem nada alterar."_w;
// Each text with "@" where a name goes.
constexpr auto incomplete_text =
    "A última instalação foi interrompida e não foi possível repor «@». Feche os programas "
    "ZEQ-Software e volte a iniciar a instalação."_w;
constexpr auto unreachable_text =
    "A última instalação foi interrompida e «@» não está acessível: nada foi reposto. Ligue o "
    "disco ou a pasta em falta e volte a iniciar a instalação."_w;
// The name put here is the journal's own, whereas the texts for an untrusted, unreachable or
// incomplete recovery take the name from the report.
constexpr auto unreadable_text =
    "O registo da última instalação («@») não pode ser lido. Nada foi alterado. Guarde-o e "
    "contacte a assistência ZEQ-Software."_w;
constexpr auto untrusted_text =
    "O registo da última instalação nomeia «@», fora das pastas do ZEQ-Software: não foi usado "
    "e nada foi alterado. Contacte a assistência ZEQ-Software."_w;
constexpr auto old_journal_text =
    "Foi encontrado @, o registo de uma versão anterior do instalador, num local onde qualquer "
    "utilizador pode escrever: não foi usado. Pode apagá-lo."_w;
constexpr auto folder_is_link_text =
    "A pasta «@» do instalador é uma ligação para outro local. Nada foi alterado. Apague-a e "
    "volte a iniciar a instalação."_w;
constexpr auto folder_is_file_text =
    "O nome «@» da pasta do instalador está ocupado por um ficheiro. Nada foi alterado. "
    "Apague-o e volte a iniciar a instalação."_w;
constexpr auto folder_unavailable_text =
    "Não foi possível criar a pasta «@» do instalador. Inicie a instalação como administrador."_w;
constexpr auto lock_failed_text =
    "Não foi possível abrir o ficheiro «@» do instalador. Nada foi alterado. Apague-o e volte a "
    "iniciar a instalação."_w;
// Left open on purpose: with_name adds the number and the closing bracket.
constexpr auto and_more = " (e mais "_w;
// Has no place for a name. It is shown alone, or behind the sentence that says what failed.
constexpr auto not_all_undone =
    "Nem tudo pôde ser reposto: feche os programas ZEQ-Software e volte a iniciar a instalação, que "
    "acaba de o repor."_w;

std::string sentence(std::string_view lead, std::string_view name) {
  return std::string(lead) + std::string(name) + ".";
}

// The text with the name in place of its "@" (and how many more behind its closing quote), the
// name cut in its middle so that the whole fits a message box.
std::string with_name(std::string_view text, std::string_view name, std::size_t more = 0) {
  // The text must contain an "@"; the positions below are all counted from it.
  const std::size_t at = text.find('@');
  // The byte BB is the closing quote » in Windows-1252. With «@» the count goes behind the quote,
  // so 2 more reads «name» (e mais 2); where no quote follows, as in the old journal's text, it
  // would go right behind the name.
  const std::size_t behind = text.substr(at + 1).starts_with('\xBB') ? at + 2 : at + 1;
  const std::string tail = more ? std::string(and_more.view()) + std::to_string(more) + ")" : std::string();
  // The "@" itself is replaced, hence the 1 taken off the text's size. The subtraction is
  // unsigned, so a new text must leave room for at least one character of the name, even with a
  // count behind it.
  const std::size_t room = MessageBlock::text_width - (text.size() - 1) - tail.size();
  std::string shown(name);
  std::replace(shown.begin(), shown.end(), '/', '\\');  // as Windows shows a name
  if (shown.size() > room) {
    // One character goes to the ellipsis. With room for 10, the first 4 and the last 5 characters
    // stay: 4 + 1 + 5 = 10. Both the drive and the file name usually remain readable.
    const std::size_t head = (room - 1) / 2;
    shown = shown.substr(0, head) + '\x85' + shown.substr(shown.size() - (room - 1 - head));  // an ellipsis
  }
  return std::string(text.substr(0, at)) + shown + std::string(text.substr(at + 1, behind - at - 1)) + tail +
         std::string(text.substr(behind));
}

// Nothing is undone here, as no installation has begun yet. It never returns, which is why the
// cases that call it need no break.
[[noreturn]] void refuse_start(EngineContext& run, std::string_view text) {
  show_installation_error(run, text);
  run.end_run();
}

}  // namespace

void copy_kept(EngineContext& run) {
  const std::string source(buffer_name(run.buffers.copy_source.bytes()));
  const std::string target(buffer_name(run.buffers.copy_target.bytes()));
  // Checked ahead of before_writing, which moves an existing target aside: with no source to take
  // its place, the target would be gone from its name.
  if (!run.os.exists(source)) {
    run.primitives.copy_file();  // nothing to copy, as ever: the target stays as it is
    return;
  }
  if (!run.units.before_writing(target)) fail_installation(run, sentence(cannot_replace.view(), target));
  // By now the old target is aside or the new one noted, so the undo in fail_installation covers a
  // copy that failed halfway.
  if (run.primitives.copy_file() == CopyResult::failed) fail_installation(run, sentence(cannot_copy.view(), target));
}

void create_folder_kept(EngineContext& run) {
  const std::string folder(buffer_name(run.buffers.work_path.bytes()));
  // The message names the journal and not the folder, since it is the note that failed and the
  // folder has not been attempted.
  if (!run.units.before_creating_folder(folder)) {
    fail_installation(run, sentence(cannot_note.view(), run.units.journal()));
  }
  run.primitives.create_folder();
}

void complete_kept(EngineContext& run) {
  // When complete() returns false the installation still counts as unfinished, so it can be undone
  // as a whole.
  if (!run.units.complete()) fail_installation(run, sentence(cannot_note.view(), run.units.journal()));
}

void fail_installation(EngineContext& run, std::string_view what) {
  run.plan.end_plan();
  // The undo runs before the text is put together, because its result decides the ending: the
  // units' own note when everything is back, otherwise the request to start the installation
  // again.
  const bool undone = run.units.undo();
  const std::string text =
      std::string(what) + " " + std::string(undone ? run.units.failure_note() : not_all_undone.view());
  show_installation_error(run, text);
  close_all_windows(run);
  run.end_run();
}

void undo_cancelled_installation(EngineContext& run) {
  // After a full undo control returns to the caller and the run goes on; only an incomplete one
  // ends it.
  if (run.units.undo()) return;
  show_installation_error(run, not_all_undone.view());
  close_all_windows(run);
  run.end_run();
}

void undo_after_module_failure(EngineContext& run) {
  // Returns in either case, unlike the other two undoing functions, so ending the run is left to
  // the caller.
  if (!run.units.undo()) show_installation_error(run, not_all_undone.view());
}

void hold_single_installation(EngineContext& run) {
  using State = OperatingSystem::OwnFolder::State;
  const OperatingSystem::OwnFolder folder = run.os.own_folder();
  switch (folder.state) {
    case State::ready:
      break;
    case State::link:
      refuse_start(run, with_name(folder_is_link_text.view(), folder.name));
    case State::not_a_folder:
      refuse_start(run, with_name(folder_is_file_text.view(), folder.name));
    case State::unavailable:
      refuse_start(run, with_name(folder_unavailable_text.view(), folder.name));
  }
  // The lock lies inside the installer's folder, so it can be named only once the folder is known
  // to be ready.
  const std::string lock = folder.name + "\\" + std::string(lock_file);
  switch (run.os.hold_lock(lock)) {
    case OperatingSystem::Lock::held:
      break;
    case OperatingSystem::Lock::held_elsewhere:
      show_installation_running(run, running_text.view());
      run.end_run();
    case OperatingSystem::Lock::failed:
      refuse_start(run, with_name(lock_failed_text.view(), lock));
  }
  // Reached only with the lock held. Recovery and the installation take the journal's name from
  // run.units, so this has to come before either.
  run.units.place_journal(folder);
}

void recover_interrupted_installation(EngineContext& run) {
  check_recovery_places(run);
  // A journal any user could have written is no guide to what the installer did.
  if (run.os.presence(old_journal_name) == OperatingSystem::Presence::file) {
    // Only a notice: the old journal is not read, and recovery goes on with the installer's own.
    show_recovery_message(run, with_name(old_journal_text.view(), old_journal_name));
  }
  const RecoveryReport report = recover_from_journal(run.os, run.units.journal(), run.units.windows_folder());
  // Outcomes that return let start-up continue, as the disk is settled; those that break fall to
  // end_run below, so no new installation starts over an unresolved one.
  switch (report.outcome) {
    case Recovery::none:
      return;
    case Recovery::restored:
      show_recovery_message(run, recovered_text.view());
      return;
    case Recovery::nothing_left:
      show_recovery_message(run, nothing_left_text.view());
      return;
    case Recovery::busy:
      show_installation_running(run, running_text.view());
      break;
    // The journal stays, with everything it names, for the next start.
    case Recovery::unreadable:
      show_recovery_refusal(run, with_name(unreadable_text.view(), run.units.journal()));
      break;
    case Recovery::untrusted:
      show_recovery_refusal(run, with_name(untrusted_text.view(), report.name));
      break;
    case Recovery::unreachable:
      // The report holds the first name and how many others there are, so three unreachable places
      // show one name and "(e mais 2)".
      show_recovery_refusal(run, with_name(unreachable_text.view(), report.name, report.more));
      break;
    case Recovery::incomplete:
      // Installing over what could not be put back would lose it: the next start tries again.
      show_recovery_refusal(run, with_name(incomplete_text.view(), report.name, report.more));
      break;
  }
  run.end_run();
}

}  // namespace zeq
