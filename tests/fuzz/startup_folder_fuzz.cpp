// Fuzz target: the start-up environment, with the input as the folder that was current at
// start-up (any bytes, any length).
//
// Each input runs twice: on a machine where no drive holds the CD, which must end the run with the
// CD error after checking the CD root and, for a drive-letter root, every drive from D: to Z:; and
// on a machine whose drive E: holds it. Checked against a model of the folder split: the start-up
// folder, the CD root and the character after "AUTORUN\BIN", and that every name and value handed
// to the system fits its buffer.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "controller/startup.h"
#include "fuzz_check.h"
#include "support/fakes.h"
#include "ui/toolkit.h"

namespace {

using zeq::fuzz::require;
using zeq::fuzz::visible;

constexpr std::string_view marker = "AUTORUN\\BIN";

struct Split {
  std::string start_folder;  // 80
  std::string cd_root;       // 80, NUL-terminated
  char suffix = ' ';
};

// The folder as get current folder leaves it in the 105 NULs of the work path (cut at 100),
// upper-cased, split at the first whole "AUTORUN\BIN".
Split model_split(std::string_view folder) {
  std::string path(105, '\0');
  std::copy_n(folder.begin(), std::min<std::size_t>(folder.size(), 100), path.begin());
  for (char& c : path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  Split split;
  split.start_folder = path.substr(0, 80);
  std::size_t at = path.find(marker);
  std::string before = at == std::string::npos ? path.substr(0, 80) : path.substr(0, std::min<std::size_t>(at, 80));
  before.resize(80, ' ');
  if (at != std::string::npos) {
    std::string after = path.substr(at + marker.size());
    after = after.substr(0, after.find(marker));
    split.suffix = after.empty() ? ' ' : after[0];
  }
  // Trailing NULs, then trailing blanks, are passed over down to position 2; the rest becomes NUL.
  std::size_t position = 80;
  while (position >= 2 && before[position - 1] == '\0') --position;
  while (position >= 2 && before[position - 1] == ' ') --position;
  std::fill(before.begin() + static_cast<std::ptrdiff_t>(position), before.end(), '\0');
  split.cd_root = before;
  return split;
}

std::string until_nul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

struct Outcome {
  std::optional<std::int32_t> ended;
  std::size_t checks = 0;
  std::size_t message_boxes = 0;
};

Outcome run_startup(zeq::testing::Harness& h, std::string_view folder) {
  h.os.folder = std::string(folder);
  h.toolkit.script({zeq::testing::ScriptedToolkit::reply('o')});
  Outcome outcome;
  outcome.ended = h.until_end(zeq::prepare_startup_environment);
  for (const std::string& op : h.journal) {
    if (op.starts_with("check ") && op.find("msvcrt.dll") == std::string::npos) ++outcome.checks;
    // Names come from the 105-character work path, values from the 80-character value buffer.
    std::size_t prefix = op.starts_with("check ") ? 6 : op.starts_with("change folder ") ? 14 : 0;
    if (prefix > 0) require(op.size() - prefix <= 105, "names fit the work path", visible(op));
  }
  for (const auto& [name, value] : h.os.variables) {
    require(value.size() <= 80, "values fit their buffer", name + "=" + visible(value));
  }
  outcome.message_boxes = zeq::testing::lines_of(h.journal, {"toolkit message box"}).size();
  return outcome;
}

void check_split(const zeq::Run& run, const Split& expected) {
  const zeq::StartupItems& s = run.startup;
  require(s.start_folder.view() == expected.start_folder, "the start-up folder is the upper-cased current folder",
          visible(s.start_folder.view()));
  require(s.start_cd_root.view() == expected.cd_root, "the CD root is the text before AUTORUN\\BIN",
          visible(s.start_cd_root.view()));
  require(s.cd_suffix == expected.suffix, "the suffix is the character after AUTORUN\\BIN",
          visible(std::string(1, s.cd_suffix)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view folder(reinterpret_cast<const char*>(data), size);
  Split expected = model_split(folder);
  bool drive_root = expected.cd_root[1] == ':';

  {
    // No drive holds the CD: the CD error ends the run with the message box's result.
    zeq::testing::Harness h;
    Outcome outcome = run_startup(h, folder);
    check_split(*h.run, expected);
    require(outcome.ended.has_value(), "without the CD the run ends");
    require(*outcome.ended == 1000 + zeq::toolkit_op::message_box && outcome.message_boxes == 1,
            "the run ends with the CD error's result");
    require(outcome.checks == (drive_root ? 24u : 1u), "the CD root, then D: to Z: for a drive, are checked",
            std::to_string(outcome.checks));
    require(h.os.variables.count("sp2cfg") == 0, "without the CD no variable is set");
  }
  {
    // Drive E: holds the CD. The suffix trails every name checked (a blank is dropped with the
    // other trailing blanks), so the file is found under that name.
    zeq::testing::Harness h;
    std::string installer = "E:\\autorun\\bin\\setup.exe";
    if (expected.suffix != '\0' && expected.suffix != ' ') installer += expected.suffix;
    h.os.add_file(installer);
    Outcome outcome = run_startup(h, folder);
    check_split(*h.run, expected);
    std::string root = until_nul(h.run->startup.cd_root.view());
    if (outcome.ended) {
      require(!drive_root, "a drive-letter root finds the CD on E:", visible(expected.cd_root));
      return 0;
    }
    require(outcome.message_boxes == 0, "no message once the CD is found");
    require(root == "E:\\" || h.run->startup.cd_root.view() == expected.cd_root,
            "the CD root is the start-up root or the drive that holds the CD", visible(root));
    std::string sp2cfg = (root + "autorun\\bin\\zeqsp2.cfg").substr(0, 80);
    while (!sp2cfg.empty() && sp2cfg.back() == ' ') sp2cfg.pop_back();
    require(h.os.variables["sp2cfg"] == sp2cfg, "the toolkit's configuration is on the CD",
            visible(h.os.variables["sp2cfg"]));
  }
  return 0;
}
