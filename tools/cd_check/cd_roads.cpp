#include "cd_roads.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "controller/main_flow.h"
#include "core/fixed_text.h"
#include "core/little_endian.h"
#include "platform/sp2/bitmap_files.h"
#include "platform/sp2/field_block.h"
#include "platform/sp2/panel_reader.h"
#include "ui/choice_tables.h"
#include "ui/key_codes.h"
#include "ui/message_codes.h"
#include "ui/request_blocks.h"

namespace zeq::cd_check {

namespace {

// The CD as the dry run sees it: drive D:, started from its autorun\bin folder.
constexpr std::string_view start_folder = "D:\\AUTORUN\\BIN";
constexpr std::string_view cd_root = "D:\\";
constexpr std::string_view windows_folder = "C:\\WINDOWS";

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool on_cd(std::string_view path) { return path.size() > cd_root.size() && same_letters(path.substr(0, 3), cd_root); }

struct RunEnded {};

// What one run asked of the CD, in order, each path once.
class Reads {
 public:
  void add(std::string_view path, ReadKind kind) {
    path = trim_blanks(path);
    if (!on_cd(path)) return;
    CdRead read{std::string(path.substr(cd_root.size())), kind};
    if (std::find(reads_.begin(), reads_.end(), read) == reads_.end()) reads_.push_back(std::move(read));
  }
  std::vector<CdRead> take() { return std::move(reads_); }

 private:
  std::vector<CdRead> reads_;
};

// A machine with Windows in C:\WINDOWS and neither control in its system folder, so that every
// copy from the CD happens; every file on the CD is taken to be there.
class DryOs : public OperatingSystem {
 public:
  explicit DryOs(Reads& reads) : reads_(reads) {}

  std::string current_folder() override { return std::string(start_folder); }
  void create_folder(std::string_view) override {}
  void set_drive(char) override {}
  void change_folder(std::string_view) override {}
  CopyResult copy_file(std::string_view source, std::string_view) override {
    reads_.add(source, ReadKind::file);
    return CopyResult::copied;
  }
  FileDetails file_details(std::string_view name) override {
    reads_.add(name, ReadKind::file);
    FileDetails details{};
    std::string msvcrt = std::string(windows_folder) + "\\system32\\msvcrt.dll";
    if (on_cd(name) || same_letters(trim_blanks(name), msvcrt)) details[15] = 1;
    return details;
  }
  void run_command_line(std::string_view, CommandWindow) override {}
  void set_environment(std::string_view name, std::string_view value) override {
    // The toolkit reads the files its two variables name; its bitmaps lie beside the first.
    if (same_letters(name, "sp2cfg") || same_letters(name, "hjxcfg")) reads_.add(value, ReadKind::file);
    if (same_letters(name, "sp2cfg")) toolkit_configuration = std::string(trim_blanks(value));
  }
  std::optional<std::string> environment(std::string_view name) override {
    if (same_letters(name, "windir")) return std::string(windows_folder);
    return std::nullopt;
  }
  // The installation's keeping aside and its journal: a machine where nothing of it is there yet,
  // and every write succeeds.
  bool exists(std::string_view name) override { return on_cd(trim_blanks(name)); }
  bool rename(std::string_view, std::string_view, bool) override { return true; }
  bool remove_file(std::string_view) override { return true; }
  bool remove_empty_folder(std::string_view) override { return true; }
  bool append_durably(std::string_view, std::string_view) override { return true; }
  bool append(std::string_view, std::string_view) override { return true; }
  FileContents read_file(std::string_view) override { return {}; }
  bool write_file_durably(std::string_view, std::string_view) override { return true; }
  // Every place the installation writes is a sound folder, there once it is made.
  std::optional<std::string> full_name(std::string_view name) override { return std::string(name); }
  NameFacts examine(std::string_view) override { return {NameKind::folder, OwnerKind::administrators}; }
  ProtectResult protect_folder(std::string_view, FolderAccess) override { return ProtectResult::done; }
  OwnFolder own_folder() override {
    return {OwnFolder::State::ready, std::string(windows_folder) + "\\zeqinst", std::string(windows_folder)};
  }
  Lock hold_lock(std::string_view) override { return Lock::held; }
  Presence presence(std::string_view name) override {
    return on_cd(trim_blanks(name)) ? Presence::file : Presence::absent;
  }
  bool remove_at_restart(std::string_view) override { return true; }
  bool flush_to_disk(const std::vector<std::string>&) override { return true; }
  [[noreturn]] void end_run(std::int32_t) override { throw RunEnded{}; }

  std::string toolkit_configuration;

 private:
  Reads& reads_;
};

// Answers each conversation with the next key of the road, then F3, which leaves every window;
// records every bitmap that a loaded panel or a set field names.
class DryToolkit : public Toolkit {
 public:
  DryToolkit(Reads& reads, const DryOs& os, std::deque<std::int16_t> keys)
      : reads_(reads), os_(os), keys_(std::move(keys)) {}

  std::int32_t call(std::int16_t operation, std::span<std::uint8_t> block) override {
    switch (operation) {
      case toolkit_op::load_panel:
        if (auto panel = sp2::read_panel_definition(block)) {
          for (const sp2::Field& field : panel->fields) add_bitmap(field);
          panels_[panel->name] = std::move(*panel);
        }
        break;
      case toolkit_op::open_window:
        current_ = text(block, WindowBlock::panel_name_offset, 8);
        break;
      case toolkit_op::select_window:
        current_ = text(block, NameBlock::name_offset, 8);
        break;
      case toolkit_op::get_field:
        if (auto panel = panels_.find(current_); panel != panels_.end()) {
          std::int16_t id = le::load16(block.subspan(FieldBlock::field_id_offset, 2));
          if (std::size_t place = panel->second.place_of(id); place != 0) {
            sp2::fill_field_block(panel->second.fields[place - 1], block);
          }
        }
        break;
      case toolkit_op::set_field:
        if (auto field = sp2::field_from_block(block)) add_bitmap(*field);
        break;
      case toolkit_op::converse: {
        if (++conversations_ > 100) throw std::runtime_error("the road does not end");
        std::int16_t key = key::f3;
        if (!keys_.empty()) {
          key = keys_.front();
          keys_.pop_front();
        }
        le::store16(block.subspan(ConversationBlock::key_code_offset, 2), key);
        std::fill_n(block.begin() + ConversationBlock::field_name_offset, 30, std::uint8_t{' '});
        break;
      }
      case toolkit_op::message_box:
        block[MessageBlock::reply_offset] = static_cast<std::uint8_t>(flag_of(BoxReply::yes));
        break;
      default:
        break;
    }
    return 0;
  }

 private:
  static std::string text(std::span<const std::uint8_t> block, std::size_t offset, std::size_t width) {
    return std::string(reinterpret_cast<const char*>(block.data()) + offset, width);
  }

  void add_bitmap(const sp2::Field& field) {
    if (field.kind() != sp2::FieldKind::picture) return;
    std::string name = field.bitmap_name();
    if (name.empty()) return;
    std::string_view folder = sp2::configuration_folder_of(std::string_view(os_.toolkit_configuration));
    reads_.add(std::string(folder) + name, ReadKind::bitmap);
  }

  Reads& reads_;
  const DryOs& os_;
  std::deque<std::int16_t> keys_;
  std::map<std::string, sp2::PanelModel> panels_;
  std::string current_;
  int conversations_ = 0;
};

// The folder dialog confirms the folder it starts in.
class DryFolderDialog : public FolderDialogModule {
 public:
  std::int32_t call(FolderDialogRequest&) override { return 0; }
  void release() override {}
};

// Records each archive; the install choices as the first extraction finds them name the road.
// Each extraction must be the next of the installation's plan, as setup.exe's progress and its
// reading ahead count on it.
class DryUnzip : public UnzipModule, public ExtractionPlan {
 public:
  void plan_archives(const std::vector<std::string>& archives) override {
    planned_ = archives;
    next_ = 0;
  }
  void make_way() override {}
  void end_plan() override { planned_.clear(); }

  DryUnzip(Reads& reads, std::string& choices) : reads_(reads), choices_(choices) {}
  void attach(const Run& run) { run_ = &run; }

  std::int32_t call(UnzipRequest& request) override {
    if (choices_.empty() && run_) {
      const InstallChoices& c = run_->choices;
      for (std::string_view item : {c.component.trimmed(), c.country_folder.trimmed(), c.runtime.trimmed()}) {
        if (item.empty()) continue;
        if (!choices_.empty()) choices_ += ' ';
        choices_ += item;
      }
    }
    const std::string archive(trim_blanks(request.archive_path()));
    if (next_ >= planned_.size() || planned_[next_] != archive) {
      throw std::logic_error("the installation extracts " + archive + " out of its plan");
    }
    ++next_;
    reads_.add(request.archive_path(), ReadKind::archive);
    return 0;
  }
  void release() override {}

 private:
  std::vector<std::string> planned_;
  std::size_t next_ = 0;
  Reads& reads_;
  std::string& choices_;
  const Run* run_ = nullptr;
};

// Registry files kept in memory, so that a later run finds the installations of an earlier one.
class MemoryRecordFiles : public RecordFileSystem {
 public:
  std::unique_ptr<RecordFile> open(std::string_view name, OpenMode mode, FileStatus& status) override {
    auto found = files_.find(std::string(name));
    if (found == files_.end()) {
      if (mode != OpenMode::output) {
        status = status_not_found;
        return nullptr;
      }
      found = files_.emplace(std::string(name), std::string()).first;
    }
    if (mode == OpenMode::output) found->second.clear();
    status = status_ok;
    return std::make_unique<MemoryRecordFile>(found->second, mode == OpenMode::extend);
  }

 private:
  class MemoryRecordFile : public RecordFile {
   public:
    MemoryRecordFile(std::string& bytes, bool at_end) : bytes_(bytes), at_(at_end ? bytes.size() : 0) {}
    FileStatus read(Record& record) override {
      if (at_ + record.size() > bytes_.size()) return status_end_of_file;
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), record.size(), record.begin());
      last_ = at_;
      at_ += record.size();
      return status_ok;
    }
    FileStatus rewrite(const Record& record) override {
      if (!last_) return status_failure;
      std::copy(record.begin(), record.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(*last_));
      return status_ok;
    }
    FileStatus write(const Record& record) override {
      bytes_.resize(append_offset(bytes_.size()));
      bytes_.append(record.begin(), record.end());
      at_ = bytes_.size();
      return status_ok;
    }
    void close() override {}

   private:
    std::string& bytes_;
    std::size_t at_;
    std::optional<std::size_t> last_;
  };

  std::map<std::string, std::string> files_;
};

// One run of the installer's main flow with these keys; the road is named by the choices it
// installed.
Road dry_run(std::deque<std::int16_t> keys, RecordFileSystem& record_files, std::string_view prefix) {
  Reads reads;
  DryOs os(reads);
  DryToolkit toolkit(reads, os, std::move(keys));
  DryFolderDialog folder_dialog;
  std::string choices;
  DryUnzip unzip(reads, choices);
  auto run = std::make_unique<Run>(Services{os, toolkit, folder_dialog, unzip, record_files, unzip});
  unzip.attach(*run);
  try {
    run_installer(*run);
  } catch (const RunEnded&) {
  }
  std::string_view edition = run->version_source_folder.until_nul();
  edition = on_cd(edition) ? edition.substr(cd_root.size()) : std::string_view();
  return {std::string(prefix) + choices, reads.take(), std::string(edition)};
}

}  // namespace

std::vector<Road> installer_roads() {
  // The keys of the wizard's choices, from the tables the wizard offers them by: the user's side
  // of each road.
  std::vector<Road> roads;
  for (const ComponentRow& component : components) {
    if (!component.has_edition) continue;
    for (const CountryRow& country : countries) {
      for (const RuntimeRow& runtime : runtimes) {
        MemoryRecordFiles records;
        roads.push_back(dry_run({component.key, country.key, runtime.key}, records, ""));
        // A later run lists that installation; F2 takes it over again.
        roads.push_back(dry_run({key::f2}, records, "update "));
      }
    }
  }
  for (const RuntimeRow& runtime : runtimes) {
    MemoryRecordFiles records;
    roads.push_back(dry_run({row_of(Component::runtime_only).key, runtime.key}, records, ""));
  }
  return roads;
}

}  // namespace zeq::cd_check
