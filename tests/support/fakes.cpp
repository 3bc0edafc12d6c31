/*
 * Plays the machine around the installer, so that a whole run can be scripted and then read back
 * as text. The fakes append one line per call, with a few silent queries excepted, to a journal
 * that Harness shares among them, and the helpers at the top filter those lines. RecordingOs keeps
 * its files on a FakeDisk: an operation first checks whether it is possible, then asks the disk to
 * count the change, and only then makes it. The toolkit and the folder dialog take their answers
 * from queues filled beforehand and throw when a queue runs dry. A run ends by the exception
 * end_run throws.
 */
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

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 may have.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Takes exactly `width` bytes, blanks and NULs included. Nothing is checked against the size of
// the block, so the caller must know that offset + width fits.
std::string bytes_text(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, width);
}

// A definition the toolkit accepts is answered by the toolkit's own code; the small definitions
// of a few field records that tests build are answered by the test-only fill.
void answer_get_field(const std::vector<std::uint8_t>& definition, std::span<std::uint8_t> block) {
  std::int16_t id = le::load16(block.subspan(FieldBlock::field_id_offset, 2));
  if (auto panel = sp2::read_panel_definition(definition)) {
    // Places count from 1 and 0 means that the panel has no such field; the block then goes back
    // as it came. Place 1 is fields[0].
    if (std::size_t place = panel->place_of(id); place != 0) sp2::fill_field_block(panel->fields[place - 1], block);
    return;
  }
  fill_field_block(definition, id, block);
}

// With no prefixes the answer is false, so lines_of then keeps nothing and `without` keeps
// everything.
bool starts_with_any(std::string_view line, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (line.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

Lines lines_of(const Lines& journal, std::initializer_list<std::string_view> prefixes) {
  Lines out;
  for (const std::string& line : journal) {
    if (starts_with_any(line, prefixes)) out.push_back(line);
  }
  return out;
}

Lines without(const Lines& journal, std::initializer_list<std::string_view> prefixes) {
  Lines out;
  for (const std::string& line : journal) {
    if (!starts_with_any(line, prefixes)) out.push_back(line);
  }
  return out;
}

Lines without_values(const Lines& toolkit_lines) {
  Lines out;
  for (std::string line : toolkit_lines) {
    // The fixed prefix is 18 characters, so the search for " [" starts at the field's number:
    // "toolkit set field 12 [ABC]" becomes "toolkit set field 12". Without a value, find gives
    // npos, which erase would reject with an exception; the min turns it into the line's length,
    // and nothing is erased.
    if (line.starts_with("toolkit set field ")) line.erase(std::min(line.find(" [", 18), line.size()));
    out.push_back(std::move(line));
  }
  return out;
}

void assign(InstallChoices& choices, const Choices& texts) {
  choices.component.assign(texts.component);
  choices.runtime.assign(texts.runtime);
  choices.country_folder.assign(texts.country_folder);
  choices.country_digit.assign(texts.country_digit);
  choices.version.assign(texts.version);
  choices.archive_type.assign(texts.archive_type);
  choices.country_bitmap.assign(texts.country_bitmap);
  choices.runtime_bitmap.assign(texts.runtime_bitmap);
}

Lines extractions_in(const Lines& journal) {
  Lines out;
  for (const std::string& line : lines_of(journal, {"unzip "})) {
    std::string extraction = line.substr(6);
    if (extraction.ends_with(" ERR")) extraction.resize(extraction.size() - 4);
    out.push_back(std::move(extraction));
  }
  return out;
}

std::string RecordingOs::current_folder() {
  journal_.push_back("get current folder");
  return folder;
}
void RecordingOs::create_folder(std::string_view name) {
  journal_.push_back("create folder " + std::string(name));
  // A name already there is not counted as a change, so it does not use up the Nth "create folder"
  // a test wants to fail. A failure is not reported to the caller; it shows only in the folder's
  // absence.
  if (!disk.exists(name) && disk.change("create folder")) disk.put_folder(name);
}
void RecordingOs::set_drive(char letter) { journal_.push_back(std::string("set drive ") + letter); }
// Only noted: `folder` stays as it was, so current_folder and full_name go on answering from the
// same place. When work_path is set, the text it holds at this moment is kept as well.
void RecordingOs::change_folder(std::string_view name) {
  if (work_path) change_folder_buffers.emplace_back(work_path->view());
  journal_.push_back("change folder " + std::string(name));
}
CopyResult RecordingOs::copy_file(std::string_view source, std::string_view target) {
  journal_.push_back("copy " + std::string(source) + " -> " + std::string(target));
  if (!has_file(source)) return CopyResult::source_missing;
  // disk.change stands last because || stops at the first true condition: a copy refused for
  // another reason is not counted, and a cut-off does not strike at it.
  if (disk.is_folder(target) || !disk.reachable(target) || disk.sharing_of(target) || !disk.change("copy")) {
    return CopyResult::failed;
  }
  // Copied out before the write, since contents() returns a pointer into the disk's own entry,
  // which put_file may replace when source and target are the same name.
  std::string contents = *disk.contents(source);
  disk.put_file(target, contents);
  // Remembered so that flush_to_disk covers copied files even when its caller does not name them.
  copied_.emplace_back(target);
  return CopyResult::copied;
}
// Element 15 is the only one set, and only for a file; for a missing name or a folder the details
// stay zero.
FileDetails RecordingOs::file_details(std::string_view name) {
  journal_.push_back("check " + std::string(name));
  FileDetails details{};
  if (has_file(name)) details[15] = 1;
  return details;
}
// Nothing is started. The journal gets the trimmed line, while command_lines keeps it exactly as
// passed, blanks included.
void RecordingOs::run_command_line(std::string_view line, CommandWindow window) {
  journal_.push_back(std::string(window == CommandWindow::hidden ? "run hidden " : "run visible ") +
                       std::string(trim_blanks(line)));
  command_lines.emplace_back(line);
}
void RecordingOs::set_environment(std::string_view name, std::string_view value) {
  journal_.push_back("set " + std::string(name) + "=" + std::string(value));
  // Stored under the lower-case name, as environment() looks it up, so "WINDIR" and "windir" are
  // one variable; the journal keeps the caller's spelling.
  variables[lower(name)] = std::string(value);
}
std::optional<std::string> RecordingOs::environment(std::string_view name) {
  journal_.push_back("read " + std::string(name));
  auto found = variables.find(lower(name));
  if (found == variables.end()) return std::nullopt;
  return found->second;
}
// Throwing leaves the installer's code at this point, so nothing after the call runs, though
// destructors on the way out still do.
void RecordingOs::end_run(std::int32_t code) {
  journal_.push_back("end run " + std::to_string(code));
  throw RunEnded{code};
}
bool RecordingOs::exists(std::string_view name) { return disk.reachable(name) && disk.exists(name); }
bool RecordingOs::rename(std::string_view from, std::string_view to, bool replace_existing) {
  journal_.push_back("keep rename " + std::string(from) + " -> " + std::string(to));
  if (!disk.reachable(from) || !disk.reachable(to)) return false;
  if (!disk.exists(from) || (disk.exists(to) && !replace_existing) || disk.is_folder(from)) return false;
  // A loaded library may be renamed away but nothing may be renamed over it: with A.DLL in use,
  // A.DLL -> A.OLD works, while NEW.DLL -> A.DLL fails even with replace_existing. Only exclusive
  // sharing blocks the source; either kind blocks an existing target.
  if (disk.sharing_of(from) == FakeDisk::Sharing::exclusive || (disk.exists(to) && disk.sharing_of(to))) return false;
  if (!disk.change("rename")) return false;
  disk.move_file(from, to);
  return true;
}
bool RecordingOs::remove_file(std::string_view name) {
  journal_.push_back("keep remove " + std::string(name));
  // Either kind of sharing prevents removal, unlike rename, which lets a loaded library go. A
  // folder is refused here and has its own call.
  if (!disk.reachable(name) || !disk.is_file(name) || disk.sharing_of(name) || !disk.change("remove")) return false;
  disk.erase(name);
  return true;
}
bool RecordingOs::remove_empty_folder(std::string_view name) {
  journal_.push_back("keep remove folder " + std::string(name));
  if (!disk.reachable(name) || !disk.is_folder(name) || disk.holds_anything_below(name) ||
      !disk.change("remove folder")) {
    return false;
  }
  disk.erase(name);
  return true;
}
bool RecordingOs::append_durably(std::string_view name, std::string_view bytes) {
  journal_.push_back("keep journal " + std::string(name));
  if (!disk.reachable(name) || disk.is_folder(name)) return false;
  const std::string* before = disk.contents(name);
  // A file not there yet counts as empty, so the first append creates it.
  std::string contents = before ? *before : std::string();
  // Must come before disk.change, which throws PowerCut when the cut is due and so would leave no
  // torn record. With TornWrite::half, a 20-byte record cut off leaves the earlier contents and 10
  // bytes more.
  if (disk.cut_is_due()) {
    // Cut off while the record was being written: what reached the disk is torn.
    disk.put_file(name, contents + disk.torn_bytes(bytes));
  }
  if (!disk.change("journal")) return false;
  disk.put_file(name, contents + std::string(bytes));
  return true;
}
// A loaded library can be read; only a file opened exclusively is busy. A name that is simply not
// there passes all three tests and returns the default FileContents, distinct from unreadable.
FileContents RecordingOs::read_file(std::string_view name) {
  journal_.push_back("keep read " + std::string(name));
  FileContents out;
  if (!disk.reachable(name) || disk.is_folder(name)) {
    out.state = FileContents::State::unreadable;
  } else if (disk.sharing_of(name) == FakeDisk::Sharing::exclusive) {
    out.state = FileContents::State::busy;
  } else if (const std::string* contents = disk.contents(name)) {
    out.state = FileContents::State::read;
    out.bytes = *contents;
  }
  return out;
}
// Replaces the whole contents. A failed or cut-off write leaves the old contents complete, unlike
// append_durably, which can leave a torn end.
bool RecordingOs::write_file_durably(std::string_view name, std::string_view bytes) {
  journal_.push_back("keep write " + std::string(name));
  if (!disk.reachable(name) || disk.sharing_of(name) || !disk.change("write")) return false;
  disk.put_file(name, bytes);
  return true;
}
// With `folder` as C:\WORK: "C:" becomes "C:\", "C:X" becomes "C:\X", "\X" becomes "C:\X" and "X"
// becomes "C:\WORK\X". A drive without a backslash is thus taken from its root. "." and ".." are
// left as they are.
std::optional<std::string> RecordingOs::full_name(std::string_view name) {
  std::string whole(name);
  for (char& c : whole) c = c == '/' ? '\\' : c;
  if (whole.size() >= 2 && whole[1] == ':') {
    if (whole.size() == 2 || whole[2] != '\\') whole.insert(2, "\\");
    return whole;
  }
  // Tested before the single backslash, which would match as well and put a drive in front of a
  // network name.
  if (whole.rfind("\\\\", 0) == 0) return whole;
  if (whole.rfind("\\", 0) == 0) return folder.substr(0, 2) + whole;
  return folder + "\\" + whole;
}
NameFacts RecordingOs::examine(std::string_view name) {
  journal_.push_back("examine " + std::string(name));
  const std::string key = FakeDisk::key(name);
  // Comes first, so that a name marked unexaminable gives away neither its kind nor its owner,
  // whatever is on the disk.
  if (std::find(disk.unexaminable.begin(), disk.unexaminable.end(), key) != disk.unexaminable.end()) {
    return {NameKind::unknown, OwnerKind::unknown};
  }
  // Asked before file and folder, so a link is reported as a link even if the disk also has an
  // entry of that name.
  if (disk.is_link(name)) return {NameKind::link, disk.owner_of(name)};
  if (disk.is_file(name)) return {NameKind::file, disk.owner_of(name)};
  // A drive's root, and a folder that holds anything, are there though never put.
  if (disk.exists(name) || key.size() == 3 || disk.holds_anything_below(name)) {
    return {NameKind::folder, disk.owner_of(name)};
  }
  return {};
}
ProtectResult RecordingOs::protect_folder(std::string_view name, FolderAccess access) {
  journal_.push_back(std::string(access == FolderAccess::installer_only ? "protect " : "protect above destination ") +
                     std::string(name));
  // A link is refused, so no access list is recorded for a folder reached through one. A refusal
  // leaves the earlier list in place; success overwrites it.
  if (!disk.is_folder(name) || disk.is_link(name) || !disk.change("protect")) return ProtectResult::failed;
  disk.access_lists[FakeDisk::key(name)] = access;
  return ProtectResult::done;
}
// A folder already there is ready without a change being counted. Creating it counts as "create
// folder", in the same tally as create_folder, which matters when a test picks the Nth to fail. A
// state set in own_folder_fault is returned without looking at the disk.
OperatingSystem::OwnFolder RecordingOs::own_folder() {
  OwnFolder own{OwnFolder::State::ready, windows_folder + "\\zeqinst", windows_folder};
  journal_.push_back("keep own folder " + own.name);
  if (own_folder_fault) {
    own.state = *own_folder_fault;
  } else if (disk.is_file(own.name)) {
    own.state = OwnFolder::State::not_a_folder;
  } else if (!disk.exists(own.name)) {
    if (!disk.change("create folder")) {
      own.state = OwnFolder::State::unavailable;
    } else {
      disk.put_folder(own.name);
    }
  }
  return own;
}
// The lock is only a flag: no file is created and no change is counted, so taking it does not
// shift the numbering of faults and cuts.
OperatingSystem::Lock RecordingOs::hold_lock(std::string_view name) {
  journal_.push_back("keep lock " + std::string(name));
  if (another_installer) return Lock::held_elsewhere;
  if (disk.is_folder(name)) return Lock::failed;
  lock_held = true;
  return Lock::held;
}
OperatingSystem::Presence RecordingOs::presence(std::string_view name) {
  if (!disk.reachable(name)) return Presence::unreachable;
  if (disk.is_folder(name)) return Presence::folder;
  if (disk.is_file(name)) return Presence::file;
  const std::string key = FakeDisk::key(name);
  const std::size_t cut = key.rfind('\\');
  if (cut == std::string::npos) return Presence::no_folder;
  const std::string parent = key.substr(0, cut);
  // Tells a missing file from a missing folder. For C:\A\B.TXT the parent is "c:\a", which must be
  // on the disk for `absent`; for C:\B.TXT it is "c:", two characters long, and a drive's root is
  // taken to be there.
  return parent.size() <= 2 || disk.is_folder(parent) ? Presence::absent : Presence::no_folder;
}
// Only queues the key: the file stays on the disk, and visible to later calls, until
// FakeDisk::restart. The request is not counted as a change.
bool RecordingOs::remove_at_restart(std::string_view name) {
  journal_.push_back("keep remove at restart " + std::string(name));
  if (restart_removals_refused || !disk.reachable(name) || !disk.is_file(name)) return false;
  disk.removals_at_restart.push_back(FakeDisk::key(name));
  return true;
}
bool RecordingOs::flush_to_disk(const std::vector<std::string>& names) {
  journal_.push_back("keep flush");
  // One change for the whole call, however many files it covers, so a flush fails or is cut off as
  // a unit.
  if (!disk.change("flush")) return false;
  for (const std::string& name : names) disk.flushed(name);
  // copied_ is not emptied here, so a later flush records the earlier copies again.
  for (const std::string& name : copied_) disk.flushed(name);
  return true;
}
// Leaves a file already there with its contents, and counts no change, so tests can set up the
// disk without moving the fault numbering.
void RecordingOs::add_file(std::string_view name, std::string_view contents) {
  if (!has_file(name)) disk.put_file(name, contents);
}
bool RecordingOs::has_file(std::string_view name) const { return disk.is_file(name); }

// These words become part of the journal lines, and filters such as without_values match on them;
// a new spelling here must be carried over there.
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

// Answers are used strictly in order, whoever asks; the exception names the request that found the
// queue empty.
ScriptedToolkit::Answer ScriptedToolkit::next(std::string_view what) {
  if (answers_.empty()) throw std::runtime_error("the script has no answer left for " + std::string(what));
  Answer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::int32_t ScriptedToolkit::call(std::int16_t operation, std::span<std::uint8_t> block) {
  std::string detail;
  std::string value_set;
  switch (operation) {
    case toolkit_op::toolkit_start:
    case toolkit_op::select_window:
      detail = bytes_text(block, NameBlock::name_offset, 8);
      if (operation == toolkit_op::select_window) current_window = detail;
      break;
    case toolkit_op::load_panel:
      // A block under 10 bytes cannot hold the 8-byte name at offset 2, so it is journaled without
      // a name and not kept. Names keep their padding, so that they match current_window, which is
      // cut to the same width.
      detail = block.size() >= 10 ? bytes_text(block, 2, 8) : std::string();
      if (!detail.empty()) panels[detail].assign(block.begin(), block.end());
      break;
    case toolkit_op::open_window:
      detail = bytes_text(block, WindowBlock::panel_name_offset, 8);
      current_window = detail;
      break;
    case toolkit_op::close_window:
      // With no current window, get_field finds no panel and leaves its block unanswered until a
      // window is opened or selected.
      current_window.clear();
      break;
    case toolkit_op::get_field:
    case toolkit_op::set_field:
      detail = std::to_string(le::load16(block.subspan(FieldBlock::field_id_offset, 2)));
      if (operation == toolkit_op::set_field) {
        set_field_blocks.emplace_back(block.begin(), block.end());
        // The value as the field shows it: the variable part without its surrounding blanks.
        std::string_view value(reinterpret_cast<const char*>(block.data()) + FieldBlock::variable_offset,
                               FieldBlock::variable_room);
        value = trim_blanks(value);
        // For an all-blank value the search gives npos, and remove_prefix past the end is
        // undefined, hence the min. "  ABC  " is journaled as [ABC] and a blank value as [].
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        value_set = "[" + std::string(value) + "]";
      } else {
        // Kept before the answer is filled in, so the tests see what the installer asked with. The
        // conversation and message blocks below are kept in the same order.
        get_field_blocks.emplace_back(block.begin(), block.end());
        if (auto panel = panels.find(current_window); panel != panels.end()) answer_get_field(panel->second, block);
      }
      break;
    case toolkit_op::converse: {
      detail = bytes_text(block, ConversationBlock::panel_name_offset, 8);
      conversation_blocks.emplace_back(block.begin(), block.end());
      Answer answer = next("converse " + detail);
      le::store16(block.subspan(ConversationBlock::key_code_offset, 2), answer.key_code);
      // Zero means that the test does not set this byte, and the block keeps what the installer
      // put there.
      if (converse_small_item != 0) block[ConversationBlock::small_item_offset] = converse_small_item;
      FixedText<30> name(answer.field_name);
      std::copy(name.view().begin(), name.view().end(),
                block.begin() + ConversationBlock::field_name_offset);
      if (answer.field_data) {
        // The installer states in the block how long the field is, and the answer is padded or cut
        // to fit: length 8 and "ABC" give "ABC" and five blanks. Without field_data the block's
        // own data stays, as if the user had typed nothing.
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
  // Written after the switch, so a request that found no scripted answer throws without leaving a
  // line.
  std::string line = "toolkit " + operation_name(operation);
  if (std::string_view named = trim_blanks(detail); !named.empty()) line += " " + std::string(named);
  if (!value_set.empty()) line += " " + value_set;
  journal_.push_back(std::move(line));
  return 1000 + operation;
}

std::int32_t ScriptedFolderDialog::call(FolderDialogRequest& request) {
  journal_.push_back("folder dialog from " + std::string(trim_blanks(until_nul(request.folder()))));
  requests.push_back(request);
  if (answers.empty()) throw std::runtime_error("the folder dialog has no answer left");
  std::optional<std::string> answer = answers.front();
  answers.pop_front();
  // An answer holding no value is a cancel: the action becomes "CAN" and the folder stays as the
  // installer sent it.
  if (answer) {
    request.set_folder(*answer);
  } else {
    request.set_action("CAN");
  }
  return 2000;
}

void ScriptedFolderDialog::release() {
  journal_.push_back("release ZEQDLG32");
  released = true;
}

std::int32_t ScriptedUnzip::call(UnzipRequest& request) {
  // Runs before the request is recorded, so the hook sees the state just before this extraction.
  if (before_call) before_call();
  requests.push_back(request);
  std::string line = "unzip " + std::string(trim_blanks(request.archive_path())) + " -> " +
                     std::string(trim_blanks(request.target_folder()));
  // fail_at counts from 0, and this request is already in the list: a value of 1 fails the second
  // call. The recorded copy does not show "ERR", and the return value is the same either way, so
  // only the request's action tells of the failure.
  if (fail_at && *fail_at == requests.size() - 1) {
    request.set_action("ERR");
    line += " ERR";
  }
  journal_.push_back(std::move(line));
  return 3000;
}

void ScriptedUnzip::release() {
  journal_.push_back("release ZEQUNZIP");
  released = true;
}

// Two archives give "plan A.ZIP | B.ZIP"; an empty list gives just "plan".
void RecordingPlan::plan_archives(const std::vector<std::string>& archives) {
  std::string line = "plan";
  for (std::size_t i = 0; i < archives.size(); ++i) line += (i == 0 ? " " : " | ") + archives[i];
  journal_.push_back(std::move(line));
}

void RecordingPlan::make_way() { journal_.push_back("plan make way"); }

void RecordingPlan::end_plan() { journal_.push_back("plan end"); }

// Behaves as a machine with no registry files: any name, in any mode, is not found.
std::unique_ptr<RecordFile> NoRecordFiles::open(std::string_view, OpenMode, FileStatus& status) {
  status = status_not_found;
  return nullptr;
}

std::unique_ptr<RecordFile> JournalingRecordFiles::open(std::string_view name, OpenMode mode, FileStatus& status) {
  journal_.push_back("registry open " + std::string(name));
  return inner_.open(name, mode, status);
}

Harness::Harness() : Harness(std::make_unique<NoRecordFiles>()) {}

// Members are initialised in the order the class declares them, not the order here, so
// record_files and the journal must be declared before the wrapper that uses them, and the fakes
// before `run`.
Harness::Harness(std::unique_ptr<RecordFileSystem> files)
    : record_files(std::move(files)),
      journaled_record_files(*record_files, journal),
      run(std::make_unique<Run>(Services{os, toolkit, folder_dialog, unzip, journaled_record_files, plan})) {
  // Put straight into the map, so the journal starts empty; the key must be lower case, or
  // environment() would not find it.
  os.variables["windir"] = "C:\\WINDOWS";
}

// Builds a fresh Run, so state held in the old one is lost, while the disk, the journal and the
// other fakes carry on. `other` must outlive the run.
void Harness::use_toolkit(Toolkit& other) {
  run = std::make_unique<Run>(Services{os, other, folder_dialog, unzip, journaled_record_files, plan});
}

std::int32_t Harness::run_installer() {
  auto code = until_end([](Run& r) { zeq::run_installer(r); });
  return *code;  // run_installer never returns
}

}  // namespace zeq::testing
