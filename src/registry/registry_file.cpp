/*
 * Keeps the list of installations in two record files that differ only in the two runtime letters
 * of their name. The shared context carries the state: the suffix in registry.file_name selects
 * the file, registry.status holds the outcome of the latest file operation, and destination_folder
 * is the folder looked for or recorded. Searching reads one file and then perhaps the other;
 * registering replaces or appends an entry in the chosen runtime's file, closes it, and only then
 * switches the suffix to blank the folder's entries in the other.
 */
#include "registry/registry_file.h"

#include "registry/pos_mark.h"
#include "ui/choice_tables.h"

namespace zeq {

namespace {

// "c:/zeqexe" then the runtime's two letters.
constexpr std::size_t suffix_index = 9;
constexpr std::size_t suffix_width = 2;

bool succeeded(const RegistryContext& run) { return run.registry.status == status_ok; }

void close_registry_file(std::unique_ptr<RecordFile>& file) {
  if (!file) return;
  file->close();
  file.reset();
}

// Reads on from where the file stands to the first usable entry.
bool read_to_usable_entry(RegistryContext& run, RecordFile& file, RegistryRecord& record) {
  // Stops at the end of the file as at a read error; registry.status still holds which of them it
  // was.
  while (read_registry_record(run, file, record)) {
    if (record.is_usable()) return true;
  }
  return false;
}

// A folder installed with one runtime is listed under that runtime only: its entries in the
// other runtime's file become blank records, whatever their pos mark.
void clear_other_runtime_entries(RegistryContext& run) {
  set_registry_suffix(run.registry, registry_suffix(run.registry) == "rm" ? "mf" : "rm");
  std::unique_ptr<RecordFile> file = open_registry_file(run, OpenMode::input_output);
  if (!file) return;  // nothing to clear
  RegistryRecord record;
  const RegistryRecord blanked;
  while (read_registry_record(run, *file, record)) {
    if (record.matches_folder(run.destination_folder)) {
      // Replaces the record just read, and the loop goes on because a folder may have several
      // entries, one for each pos mark. The next read overwrites this status.
      run.registry.status = file->rewrite(blanked.bytes());
    }
  }
  close_registry_file(file);
}

}  // namespace

std::string_view registry_suffix(const RegistryItems& registry) {
  return registry.file_name.view().substr(suffix_index, suffix_width);
}

void set_registry_suffix(RegistryItems& registry, std::string_view suffix) {
  // In "c:/zeqexemf/zeqinst.dir" indexes 9 and 10 hold "mf"; only these two change.
  write_padded(registry.file_name.bytes().subspan(suffix_index, suffix_width), suffix);
}

std::unique_ptr<RecordFile> open_registry_file(RegistryContext& run, OpenMode mode) {
  std::unique_ptr<RecordFile> file =
      run.record_files.open(run.registry.file_name.view(), mode, run.registry.status);
  if (!succeeded(run)) file.reset();
  return file;
}

bool read_registry_record(RegistryContext& run, RecordFile& file, RegistryRecord& record) {
  run.registry.status = file.read(record.bytes());
  return succeeded(run);
}

void find_previous_installation(RegistryContext& run) {
  run.destination_folder.clear();
  RegistryRecord record;
  std::unique_ptr<RecordFile> file = open_registry_file(run, OpenMode::input);
  // Runs at most twice: the suffix turns from "mf" to "rm" once, and with any suffix but "mf" the
  // first pass is the last.
  for (;;) {
    if (file) {
      bool found = read_to_usable_entry(run, *file, record);
      close_registry_file(file);
      if (found) {
        run.destination_folder.assign(record.entry_folder());
        return;
      }
    }
    if (registry_suffix(run.registry) != "mf") return;
    set_registry_suffix(run.registry, "rm");
    file = open_registry_file(run, OpenMode::input);
    if (!file) return;
  }
}

void register_installation(RegistryContext& run) {
  set_registry_suffix(run.registry, run.choices.runtime.view());
  std::string_view pos_mark =
      mark_of(holds(run.choices.component, Component::point_of_sale) ? PosMark::point_of_sale : PosMark::none);

  RegistryRecord entry;
  entry.set_entry_version(run.choices.version, run.choices.country_digit);
  entry.set_entry_folder(run.destination_folder);
  entry.set_pos_mark(pos_mark);
  entry.set_line_end();

  // A missing file is created empty; an existing one is only ever rewritten or extended.
  bool searchable = true;
  std::unique_ptr<RecordFile> file = open_registry_file(run, OpenMode::input_output);
  if (run.registry.status == status_not_found) {
    searchable = false;
    file = open_registry_file(run, OpenMode::output);
  }

  bool matched = false;
  if (file && searchable) {
    RegistryRecord record;
    while (read_registry_record(run, *file, record)) {
      // Folder and pos mark must both agree, so one folder can hold an entry with the point of
      // sale and another without it.
      if (record.matches_folder(run.destination_folder) && record.pos_mark() == pos_mark) {
        matched = true;
        // Reading on would move the file past the match, and rewrite replaces the record read
        // last.
        break;
      }
    }
  }

  if (matched) {
    run.registry.status = file->rewrite(entry.bytes());
  } else {
    // Also closes a file just created above, which is then opened again to be extended.
    close_registry_file(file);
    file = open_registry_file(run, OpenMode::extend);
    if (run.registry.status == status_not_found) file = open_registry_file(run, OpenMode::output);
    // Neither rewritable nor extendable: the entry is not recorded.
    if (file) run.registry.status = file->write(entry.bytes());
  }
  close_registry_file(file);

  // Comes after the close and leaves the suffix at the other runtime; registry.status then tells
  // how this clearing ended, not whether the entry was written.
  clear_other_runtime_entries(run);
}

}  // namespace zeq
