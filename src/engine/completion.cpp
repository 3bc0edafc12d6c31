#include "engine/completion.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "core/text_assembly.h"
#include "core/windows1252.h"
#include "engine/kept_steps.h"
#include "items/startup_flags.h"
#include "ui/choice_tables.h"
#include "ui/message_boxes.h"
#include "ui/window_bookkeeping.h"

namespace zeq {

using namespace literals;

namespace {

// The closing message: Deve executar "Rodez" na Pasta "c:\usr\zeq" para configurar Instalação.
constexpr std::string_view closing_lead_in = "Deve executar \"";
constexpr std::string_view closing_folder = "\" na Pasta \"";
constexpr auto closing_tail = "\" para configurar Instalação."_w;
static_assert(closing_tail.view().size() == 29);

constexpr std::string_view batch_command = "set cobdir=zeqxxx & %comspec% /C call ";

// A path is a folder followed by a name, each of one or more pieces, assembled as one.
void assemble_path(FixedText<80>& buffer, std::initializer_list<Piece> folder,
                   std::initializer_list<Piece> name) {
  buffer.clear();
  std::size_t used = 0;
  for (const Piece& piece : folder) used = append_piece(buffer.bytes(), used, piece);
  for (const Piece& piece : name) used = append_piece(buffer.bytes(), used, piece);
}

void put_support_files(EngineContext& run) {
  PrimitiveBuffers& b = run.buffers;
  const Piece runtime = literal(run.choices.runtime.view());
  const std::initializer_list<Piece> runtime_folder = {literal("c:\\zeqexe"), runtime};

  // The toolkit's libraries, also under the second name they are looked for by.
  constexpr std::pair<std::string_view, std::string_view> libraries[] = {
      {"\\SP2IMA32.DLL", "\\HJXIMA32.DLL"},
      {"\\SP2TVW32.DLL", "\\HJXTVW32.DLL"},
      {"\\SP2OCX32.DLL", "\\HJXOCX32.DLL"},
  };
  for (const auto& [name, second_name] : libraries) {
    assemble_path(b.copy_source, runtime_folder, {literal(name)});
    assemble_path(b.copy_target, runtime_folder, {literal(second_name)});
    copy_kept(run);
  }

  const std::string_view msvcrt =
      meaning_of<SystemFolder>(run.startup.uses_system32) == SystemFolder::system32
          ? "\\system32\\msvcrt.dll"
          : "\\system\\msvcrt.dll";
  assemble_path(b.copy_source, {blank_padded(run.startup.windows_folder)}, {literal(msvcrt)});
  assemble_path(b.copy_target, runtime_folder, {literal("\\msvcrt.dll")});
  copy_kept(run);

  assemble_path(b.copy_source, {nul_terminated(run.startup.cd_root)}, {literal("utils\\unzip.exe")});
  assemble_path(b.copy_target, runtime_folder, {literal("\\unzip.exe")});
  copy_kept(run);
}

// A file of the edition, from the version source folder into the install folder.
void copy_document(EngineContext& run, std::initializer_list<Piece> name) {
  assemble_path(run.buffers.copy_source, {nul_terminated(run.version_source_folder)}, name);
  assemble_path(run.buffers.copy_target, {nul_terminated(run.install_folder)}, name);
  copy_kept(run);
}

void copy_documents(EngineContext& run) {
  const InstallChoices& c = run.choices;
  const Piece version = blank_padded(c.version);
  const Piece digit = blank_padded(c.country_digit);  // a blank digit adds nothing
  copy_document(run, {literal("\\ZEQROT.TXT")});
  if (holds(c.component, Component::point_of_sale)) {
    copy_document(run, {literal("\\pos0"), version, digit, literal(".doc")});
  } else {
    copy_document(run, {literal("\\zeq"), version, literal(".doc")});
  }
  copy_document(run, {literal("\\emp0"), version, digit, literal(".doc")});
}

[[noreturn]] void show_what_to_run(EngineContext& run, const ComponentRow& component) {
  std::array<char, MessageBlock::text_width> text{};
  std::size_t used = 0;
  used = append_piece(text, used, literal(closing_lead_in));
  used = append_piece(text, used, literal(component.batch_name));
  used = append_piece(text, used, literal(closing_folder));
  used = append_piece(text, used, nul_terminated(run.install_folder));
  used = append_piece(text, used, literal(closing_tail));
  show_closing_message(run, std::string_view(text.data(), used));
  run.end_run();
}

[[noreturn]] void run_configuration_batch(EngineContext& run, const ComponentRow& component) {
  PrimitiveBuffers& b = run.buffers;
  run.primitives.set_drive();
  // All 80 characters of the folder, its NUL bytes included: the name ends at the first of them.
  b.work_path.clear();
  std::copy_n(run.install_folder.bytes().begin(), run.install_folder.width, b.work_path.bytes().begin());
  run.primitives.change_folder();
  assemble(b.work_path, {literal(batch_command), literal(component.batch)});
  run.primitives.run_command_line(CommandWindow::visible);
  run.end_run();
}

}  // namespace

void complete_installation(EngineContext& run) {
  put_support_files(run);
  if (holds(run.choices.component, Component::runtime_only)) {
    complete_kept(run);
    run.plan.end_plan();
    return;
  }

  nul_terminate(run.install_folder);
  copy_documents(run);
  complete_kept(run);
  run.plan.end_plan();
  close_all_windows(run);

  // The drive is the text in front of the first colon, cut to one character.
  char& drive = run.buffers.drive_letter;
  drive = run.install_folder[0] == ':' ? ' ' : run.install_folder[0];

  const ComponentRow& component = edition_component(run.choices.component);
  // The batch is run here only for a folder with an upper-case drive letter; otherwise the user
  // is told what to run.
  if (drive < 'A' || drive > 'Z') show_what_to_run(run, component);
  run_configuration_batch(run, component);
}

}  // namespace zeq
