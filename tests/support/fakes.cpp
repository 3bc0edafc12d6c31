#include "support/fakes.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "controller/main_flow.h"
#include "core/fixed_text.h"
#include "platform/sp2/field_block.h"
#include "platform/sp2/panel_reader.h"
#include "support/panel_fields.h"
#include "ui/request_blocks.h"

namespace zeq::testing {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string bytes_text(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, width);
}

// A definition the toolkit accepts is answered by the toolkit's own code; the small definitions
// of a few field records that tests build are answered by the test-only fill.
void answer_get_field(const std::vector<std::uint8_t>& definition, std::span<std::uint8_t> block) {
  std::int16_t id = le::load16(block.subspan(FieldBlock::field_id_offset, 2));
  if (auto panel = sp2::read_panel_definition(definition)) {
    if (std::size_t place = panel->place_of(id); place != 0) sp2::fill_field_block(panel->fields[place - 1], block);
    return;
  }
  fill_field_block(definition, id, block);
}

}  // namespace

std::string RecordingOs::current_folder() {
  operations.push_back("get current folder");
  return folder;
}
void RecordingOs::create_folder(std::string_view name) {
  operations.push_back("create folder " + std::string(name));
  if (!disk.exists(name) && disk.change("create folder")) disk.put_folder(name);
}
void RecordingOs::set_drive(char letter) { operations.push_back(std::string("set drive ") + letter); }
void RecordingOs::change_folder(std::string_view name) {
  operations.push_back("change folder " + std::string(name));
}
CopyResult RecordingOs::copy_file(std::string_view source, std::string_view target) {
  operations.push_back("copy " + std::string(source) + " -> " + std::string(target));
  if (!has_file(source)) return CopyResult::source_missing;
  if (disk.is_folder(target) || !disk.change("copy")) return CopyResult::failed;
  std::string contents = *disk.contents(source);
  disk.put_file(target, contents);
  return CopyResult::copied;
}
FileDetails RecordingOs::file_details(std::string_view name) {
  operations.push_back("check " + std::string(name));
  FileDetails details{};
  if (has_file(name)) details[15] = 1;
  return details;
}
void RecordingOs::run_command_line(std::string_view line, CommandWindow window) {
  operations.push_back(std::string(window == CommandWindow::hidden ? "run hidden " : "run visible ") +
                       std::string(trim_blanks(line)));
  command_lines.emplace_back(line);
}
void RecordingOs::set_environment(std::string_view name, std::string_view value) {
  operations.push_back("set " + std::string(name) + "=" + std::string(value));
  variables[lower(name)] = std::string(value);
}
std::optional<std::string> RecordingOs::environment(std::string_view name) {
  operations.push_back("read " + std::string(name));
  auto found = variables.find(lower(name));
  if (found == variables.end()) return std::nullopt;
  return found->second;
}
void RecordingOs::end_run(std::int32_t code) {
  operations.push_back("end run " + std::to_string(code));
  throw RunEnded{code};
}
bool RecordingOs::exists(std::string_view name) { return disk.exists(name); }
bool RecordingOs::rename(std::string_view from, std::string_view to, bool replace_existing) {
  keeping_operations.push_back("rename " + std::string(from) + " -> " + std::string(to));
  if (!disk.exists(from) || (disk.exists(to) && !replace_existing) || disk.is_folder(from)) return false;
  if (!disk.change("rename")) return false;
  std::string contents = *disk.contents(from);
  disk.erase(from);
  disk.put_file(to, contents);
  return true;
}
bool RecordingOs::remove_file(std::string_view name) {
  keeping_operations.push_back("remove " + std::string(name));
  if (!disk.is_file(name) || !disk.change("remove")) return false;
  disk.erase(name);
  return true;
}
bool RecordingOs::remove_empty_folder(std::string_view name) {
  keeping_operations.push_back("remove folder " + std::string(name));
  if (!disk.is_folder(name) || disk.holds_anything_below(name) || !disk.change("remove folder")) return false;
  disk.erase(name);
  return true;
}
bool RecordingOs::append_durably(std::string_view name, std::string_view bytes) {
  keeping_operations.push_back("journal " + std::string(name));
  const std::string* before = disk.contents(name);
  std::string contents = before ? *before : std::string();
  if (disk.cut_is_due()) {
    // Cut off while the record was being written: half of it reached the disk.
    disk.put_file(name, contents + std::string(bytes.substr(0, bytes.size() / 2)));
  }
  if (!disk.change("journal")) return false;
  disk.put_file(name, contents + std::string(bytes));
  return true;
}
FileContents RecordingOs::read_file(std::string_view name) {
  keeping_operations.push_back("read " + std::string(name));
  FileContents out;
  if (const std::string* contents = disk.contents(name)) {
    out.state = FileContents::State::read;
    out.bytes = *contents;
  }
  return out;
}
bool RecordingOs::write_file_durably(std::string_view name, std::string_view bytes) {
  keeping_operations.push_back("write " + std::string(name));
  if (!disk.change("write")) return false;
  disk.put_file(name, bytes);
  return true;
}
void RecordingOs::add_file(std::string_view name, std::string_view contents) {
  if (!has_file(name)) disk.put_file(name, contents);
}
bool RecordingOs::has_file(std::string_view name) const { return disk.is_file(name); }

std::string operation_name(std::int16_t operation) {
  switch (operation) {
    case toolkit_op::open_window: return "open window";
    case toolkit_op::show_window: return "show window";
    case toolkit_op::set_field: return "set field";
    case toolkit_op::get_field: return "get field";
    case toolkit_op::close_window: return "close window";
    case toolkit_op::select_window: return "select window";
    case toolkit_op::toolkit_end: return "toolkit end";
    case toolkit_op::converse: return "converse";
    case toolkit_op::message_box: return "message box";
    case toolkit_op::toolkit_start: return "toolkit start";
    case toolkit_op::load_panel: return "load panel";
  }
  return "operation " + std::to_string(operation);
}

ScriptedToolkit::Answer ScriptedToolkit::next(std::string_view what) {
  if (answers_.empty()) throw std::runtime_error("the script has no answer left for " + std::string(what));
  Answer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::int32_t ScriptedToolkit::call(std::int16_t operation, std::span<std::uint8_t> block) {
  std::string detail;
  switch (operation) {
    case toolkit_op::toolkit_start:
    case toolkit_op::select_window:
      detail = bytes_text(block, NameBlock::name_offset, 8);
      if (operation == toolkit_op::select_window) current_window = detail;
      break;
    case toolkit_op::load_panel:
      detail = block.size() >= 10 ? bytes_text(block, 2, 8) : std::string();
      if (!detail.empty()) panels[detail].assign(block.begin(), block.end());
      break;
    case toolkit_op::open_window:
      detail = bytes_text(block, WindowBlock::panel_name_offset, 8);
      current_window = detail;
      break;
    case toolkit_op::close_window:
      current_window.clear();
      break;
    case toolkit_op::get_field:
    case toolkit_op::set_field:
      detail = std::to_string(le::load16(block.subspan(FieldBlock::field_id_offset, 2)));
      if (operation == toolkit_op::set_field) {
        set_field_blocks.emplace_back(block.begin(), block.end());
      } else if (auto panel = panels.find(current_window); panel != panels.end()) {
        answer_get_field(panel->second, block);
      }
      break;
    case toolkit_op::converse: {
      detail = bytes_text(block, ConversationBlock::panel_name_offset, 8);
      conversation_blocks.emplace_back(block.begin(), block.end());
      Answer answer = next("converse " + detail);
      le::store16(block.subspan(ConversationBlock::key_code_offset, 2), answer.key_code);
      if (converse_small_item != 0) block[ConversationBlock::small_item_offset] = converse_small_item;
      FixedText<30> name(answer.field_name);
      std::copy(name.view().begin(), name.view().end(),
                block.begin() + ConversationBlock::field_name_offset);
      if (answer.field_data) {
        std::size_t length = static_cast<std::size_t>(le::load16(block.subspan(12, 2)));
        std::string data = *answer.field_data;
        data.resize(length, ' ');
        std::copy(data.begin(), data.end(), block.begin() + ConversationBlock::field_data_offset);
      }
      break;
    }
    case toolkit_op::message_box: {
      detail = std::string(trim_blanks(bytes_text(block, MessageBlock::title_offset, MessageBlock::title_width)));
      message_blocks.emplace_back(block.begin(), block.end());
      Answer answer = next("message box " + detail);
      block[MessageBlock::reply_offset] = static_cast<std::uint8_t>(answer.reply);
      break;
    }
    default:
      break;
  }
  calls.push_back({operation, detail});
  return 1000 + operation;
}

std::int32_t ScriptedFolderDialog::call(FolderDialogRequest& request) {
  requests.push_back(request);
  if (answers.empty()) throw std::runtime_error("the folder dialog has no answer left");
  std::optional<std::string> answer = answers.front();
  answers.pop_front();
  if (answer) {
    request.set_folder(*answer);
  } else {
    request.set_action("CAN");
  }
  return 2000;
}

std::int32_t ScriptedUnzip::call(UnzipRequest& request) {
  requests.push_back(request);
  extractions.push_back(std::string(trim_blanks(request.archive_path())) + " -> " +
                        std::string(trim_blanks(request.target_folder())));
  if (fail_at && *fail_at == extractions.size() - 1) request.set_action("ERR");
  return 3000;
}

std::unique_ptr<RecordFile> NoRecordFiles::open(std::string_view name, OpenMode, FileStatus& status) {
  opened.emplace_back(name);
  status = status_not_found;
  return nullptr;
}

Harness::Harness() : Harness(std::make_unique<NoRecordFiles>()) {}

Harness::Harness(std::unique_ptr<RecordFileSystem> files)
    : record_files(std::move(files)),
      run(std::make_unique<Run>(Services{os, toolkit, folder_dialog, unzip, *record_files})) {
  os.variables["windir"] = "C:\\WINDOWS";
}

std::int32_t Harness::run_installer() {
  auto code = until_end([](Run& r) { zeq::run_installer(r); });
  return *code;  // run_installer never returns
}

}  // namespace zeq::testing
