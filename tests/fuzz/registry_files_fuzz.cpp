// Fuzz target: the registry files as the installer finds them on a machine, of any length and
// content. Find previous installation runs over them and, when it finds an entry, the versions
// list loads both files and the user leaves it with one of the five keys that leave it.
//
// Input: one byte of choices (bit 0: the "mf" file exists, bit 1: the "rm" file exists, bits 2 to
// 4: the key that leaves the list), two bytes (little-endian) with the length of the "mf" file,
// its bytes, and the bytes of the "rm" file.
//
// Checked against a model of the usable-entry rule: the folder found and the file it came from,
// every row of the list and the row of the highest version, the folder taken when leaving (the
// whole one, or the 40 characters shown when rows of one text hold different folders), which
// windows stay open, and that both files are only ever opened for reading and stay as they were.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/little_endian.h"
#include "fuzz_check.h"
#include "registry/registry_file.h"
#include "registry/versions_list.h"
#include "support/fakes.h"
#include "support/host_record_files.h"
#include "support/texts.h"
#include "ui/key_codes.h"
#include "ui/window_bookkeeping.h"

namespace {

using zeq::fuzz::require;
using zeq::fuzz::visible;
using zeq::testing::mf_file;
using zeq::testing::padded80;
using zeq::testing::rm_file;
constexpr std::int16_t leaving_keys[] = {zeq::key::f3, zeq::key::close_code, zeq::key::ctrl_c, zeq::key::ctrl_o,
                                         zeq::key::f2};
constexpr std::size_t most_rows = 69;

struct ModelEntry {
  std::string version;  // 6
  std::string folder;   // 69
  bool point_of_sale = false;
  bool from_mf = false;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Characters compared by their Windows-1252 codes.
bool at_least(std::string_view text, std::string_view lowest) {
  for (std::size_t i = 0; i < lowest.size(); ++i) {
    auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(lowest[i]);
    if (a != b) return a > b;
  }
  return true;
}

// The usable entries of a file, in order; an incomplete last record is not read.
std::vector<ModelEntry> usable_entries(const std::optional<std::string>& file, bool from_mf) {
  std::vector<ModelEntry> out;
  if (!file) return out;
  for (std::size_t at = 0; at + 80 <= file->size(); at += 80) {
    std::string_view record = std::string_view(*file).substr(at, 80);
    ModelEntry entry{std::string(record.substr(0, 6)), std::string(record.substr(6, 69)),
                     record.substr(75, 3) == "pos", from_mf};
    bool blank_folder = entry.folder.find_first_not_of(' ') == std::string::npos;
    if (blank_folder || !is_digit(entry.version[0]) || !is_digit(entry.version[1]) ||
        !at_least(entry.version, "06.399")) {
      continue;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::string row_of(const ModelEntry& entry) {
  // 06.400 shows as " 6.400": a leading zero as a blank.
  std::string version(1, entry.version[0] == '0' ? ' ' : entry.version[0]);
  version += entry.version[1];
  version += '.';
  version += entry.version.substr(3, 3);
  return zeq::testing::row(entry.folder, entry.point_of_sale, entry.from_mf ? "MfCobol" : "RmCobol", version);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::uint8_t choices = data[0];
  std::size_t mf_length = zeq::le::u16_at({data, size}, 1);
  std::string_view rest = input.substr(3);
  mf_length = std::min(mf_length, rest.size());
  std::optional<std::string> mf, rm;
  if (choices & 1) mf = std::string(rest.substr(0, mf_length));
  if (choices & 2) rm = std::string(rest.substr(mf_length));
  const std::int16_t leaving_key = leaving_keys[((choices >> 2) & 7) % std::size(leaving_keys)];

  auto owned = std::make_unique<zeq::testing::HostRecordFiles>();
  zeq::testing::HostRecordFiles& files = *owned;
  if (mf) files.put(mf_file, *mf);
  if (rm) files.put(rm_file, *rm);
  zeq::testing::Harness h(std::move(owned));
  zeq::Run& run = *h.run;

  // The main window is on screen, as the main flow leaves it before looking for installations.
  zeq::open_panel_window(run, zeq::Panel::installed_versions);
  zeq::find_previous_installation(run);

  std::vector<ModelEntry> from_mf = usable_entries(mf, true);
  std::vector<ModelEntry> from_rm = usable_entries(rm, false);
  const ModelEntry* first = !from_mf.empty() ? &from_mf.front() : !from_rm.empty() ? &from_rm.front() : nullptr;
  std::string found = std::string(run.destination_folder.view());
  require(found == (first ? padded80(first->folder) : std::string(80, ' ')),
          "the folder found is that of the first usable entry", visible(found));
  std::string suffix(zeq::registry_suffix(run.registry));
  require(suffix == (first && first->from_mf ? "mf" : "rm"), "the suffix stays at the file of the entry", suffix);

  if (first) {
    h.toolkit.script({zeq::testing::ScriptedToolkit::key(leaving_key)});
    zeq::show_versions_list(run);
    require(h.toolkit.script_used_up(), "the list is left after one conversation");

    std::vector<ModelEntry> rows;
    if (first->from_mf) rows = from_mf;
    rows.insert(rows.end(), from_rm.begin(), from_rm.end());
    if (rows.size() > most_rows) rows.resize(most_rows);
    const ModelEntry* highest = &rows.front();
    for (const ModelEntry& row : rows) {
      if (!at_least(highest->version, row.version)) highest = &row;
    }

    const zeq::VersionsListItems& list = run.versions;
    require(list.list_position == static_cast<int>(58 + 57 * rows.size()), "one row per usable entry, at most 69",
            std::to_string(list.list_position) + " for " + std::to_string(rows.size()));
    std::string_view listed = list.version_list.view();
    require(listed.substr(0, 57) == row_of(*highest), "row 1 is the row of the highest version",
            visible(listed.substr(0, 57)));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      require(listed.substr(57 * (i + 1), 57) == row_of(rows[i]), "the rows follow the files' order",
              std::to_string(i + 2) + ": " + visible(listed.substr(57 * (i + 1), 57)));
    }
    require(listed.find_first_not_of(' ', static_cast<std::size_t>(list.list_position) - 1) == std::string_view::npos,
            "nothing is listed behind the last row");

    // Rows of the highest row's text that hold another folder leave only what the row shows.
    bool one_folder = true;
    for (const ModelEntry& row : rows) {
      if (row_of(row) == row_of(*highest) && row.folder != highest->folder) one_folder = false;
    }
    std::string taken(run.destination_folder.view());
    require(taken == padded80(one_folder ? highest->folder : highest->folder.substr(0, 40)),
            "leaving takes the whole folder of the selected row, unless rows of its text hold others",
            visible(taken));
    const zeq::ConversationBlock& main_window = run.ui.conversation(zeq::Panel::installed_versions);
    require(main_window.key_code() == leaving_key, "the key that left the list is kept");
    bool stays_open = leaving_key == zeq::key::ctrl_o || leaving_key == zeq::key::f2;
    require(run.ui.window_flag(zeq::Panel::installed_versions) == (stays_open ? '1' : '0'),
            "the main window stays open for Ctrl+O and F2 only");
  }

  for (const std::string& open : files.opens) {
    require(open.starts_with("input "), "the registry files are only read", open);
  }
  require(files.contents(mf_file) == mf && files.contents(rm_file) == rm, "the registry files stay as they were");
  return 0;
}
