// A whole installer run for the wizard's flow tests, and the journal lines of the wizard's
// windows as a run through them makes them. The moment the install procedure starts is marked in
// the journal with the install choices it was given and the windows open behind it.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/fixed_text.h"
#include "core/windows1252.h"
#include "support/fakes.h"
#include "ui/key_codes.h"

namespace zeq::testing {

inline std::string install_line(const Choices& c, std::string_view open_windows) {
  std::string line = "install";
  for (const std::string* item : {&c.component, &c.runtime, &c.country_folder, &c.country_digit, &c.version,
                                  &c.archive_type, &c.country_bitmap, &c.runtime_bitmap}) {
    line += " [" + *item + "]";
  }
  return line + " open: " + std::string(open_windows);
}

class WizardRun {
 public:
  WizardRun() {
    h.os.add_file("D:\\autorun\\bin\\setup.exe");
    // The install procedure extracts the runtime archives in every installation, after steps that
    // reach only the operating system: the first extraction after a conversation marks its start.
    h.unzip.before_call = [this] {
      for (auto line = h.journal.rbegin(); line != h.journal.rend(); ++line) {
        if (line->starts_with("unzip ")) return;
        if (line->starts_with("toolkit converse")) return mark_install();
      }
    };
  }

  // Runs the installer from the CD's autorun\bin folder, no earlier installation recorded.
  std::int32_t run_installer() { return h.run_installer(); }
  Run& run() { return *h.run; }
  // The wizard's part of the journal: the toolkit, the folder dialog and the marks.
  Lines journal() const { return lines_of(h.journal, {"toolkit ", "folder dialog ", "install "}); }

  Harness h;

 private:
  void mark_install() {
    const InstallChoices& c = run().choices;
    auto t = [](const auto& item) { return std::string(item.trimmed()); };
    std::string windows;
    for (Panel panel : all_panels) {
      if (run().ui.window_flag(panel) != '1') continue;
      if (!windows.empty()) windows += " ";
      windows += trim_blanks(panel_name(panel));
    }
    h.journal.push_back(install_line({t(c.component), t(c.runtime), t(c.country_folder), t(c.country_digit),
                                      t(c.version), t(c.archive_type), t(c.country_bitmap), t(c.runtime_bitmap)},
                                     windows));
  }
};

namespace wizard {

using testing::Choices;
using testing::install_line;
using testing::Lines;

inline Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The main flow up to the wizard, PSETUP staying open behind it, and from the wizard to the end.
inline const Lines start = {"toolkit toolkit start ZEQ", "toolkit load panel PSETUP", "toolkit open window PSETUP",
                            "toolkit show window"};
inline const Lines shutdown = {"toolkit select window PSETUP", "toolkit close window", "toolkit toolkit end"};

inline Lines opened(std::string_view panel) {
  return {"toolkit load panel " + std::string(panel), "toolkit open window " + std::string(panel),
          "toolkit show window"};
}

// How a changed picture shows in the journal: the bitmap name in 12 characters and the tag.
inline std::string picture(std::string_view bitmap, std::string_view tag) {
  if (bitmap.empty()) return "[]";
  std::string name(bitmap);
  name.resize(12, ' ');
  return "[" + name + std::string(tag) + "]";
}

// The component window is closed whatever its conversation gave.
inline Lines component_window() {
  return opened("PSETACT") + Lines{"toolkit converse PSETACT", "toolkit close window"};
}
inline Lines runtime_window() { return opened("PSETRUN") + Lines{"toolkit converse PSETRUN"}; }
// The country window is closed whatever its conversation gave.
inline Lines country_window(std::string_view component_bitmap) {
  return opened("PSETPAI") + Lines{"toolkit get field 7", "toolkit set field 7 " + picture(component_bitmap, "1/160"),
                                   "toolkit converse PSETPAI", "toolkit close window"};
}
inline Lines language_window(std::string_view component_bitmap, std::string_view country_bitmap) {
  return opened("PSETLNG") + Lines{"toolkit get field 7",
                                   "toolkit set field 7 " + picture(component_bitmap, "1/160"),
                                   "toolkit get field 5",
                                   "toolkit set field 5 " + picture(country_bitmap, "1/124"),
                                   "toolkit get field 10",
                                   "toolkit set field 10 " + picture("CD_VR64X.bmp", "1/130"),
                                   "toolkit converse PSETLNG"};
}
inline const Lines window_closed = {"toolkit close window"};

using namespace zeq::literals;
inline const std::string cancel_question =
    "toolkit message box " + std::string("Cancelamento da Instalação"_w.view());
inline const std::string closing_message = "toolkit message box " + std::string("Fim da Instalação"_w.view());

// A new installation's folder dialog starts in the suite's usual folder.
inline const std::string folder_dialog = "folder dialog from c:\\usr\\zeq";
// The folder dialog cancelled and the cancellation confirmed: the install procedure returns.
inline const Lines cancelled_in_folder_dialog = {folder_dialog, cancel_question};
// A folder confirmed in the dialog from the language window: the installation completes, the
// windows are closed, the toolkit ended and the closing message shown.
inline const Lines completed_in_folder_dialog = {folder_dialog,          "toolkit select window PSETLNG",
                                                 "toolkit close window", "toolkit select window PSETUP",
                                                 "toolkit close window", "toolkit toolkit end",
                                                 closing_message};

using Answer = ScriptedToolkit::Answer;
inline Answer press(std::int16_t key_code) { return ScriptedToolkit::key(key_code); }
// A click on an icon: the toolkit reports the icon with the key the click gave.
inline Answer click(std::string_view icon, std::int16_t key_code = key::enter) {
  return ScriptedToolkit::key(key_code, icon);
}
inline Answer reply(char code) { return ScriptedToolkit::reply(code); }

// A whole run: what the user does, in order, and what the run does.
struct Road {
  std::string name;
  std::vector<Answer> answers;  // conversations and message boxes
  std::vector<std::optional<std::string>> folders;  // folder dialog: a folder, or cancelled
  Lines journal;
  std::int32_t exit_code = 1000 + toolkit_op::toolkit_end;
  friend std::ostream& operator<<(std::ostream& out, const Road& road) { return out << road.name; }
};

// Runs the installer along the road and compares the journal; every scripted answer is used.
inline void expect_road(WizardRun& w, const Road& road) {
  for (const Answer& answer : road.answers) w.h.toolkit.script({answer});
  for (const auto& folder : road.folders) w.h.folder_dialog.answers.push_back(folder);
  EXPECT_EQ(w.run_installer(), road.exit_code);
  // One line each, so that a difference shows as a diff of the two journals.
  auto text = [](const Lines& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  };
  EXPECT_EQ(text(w.journal()), text(road.journal));
  EXPECT_TRUE(w.h.toolkit.script_used_up());
  EXPECT_TRUE(w.h.folder_dialog.answers.empty());
}

// A table of roads, each walked in a fresh run.
class RoadTable : public ::testing::TestWithParam<Road> {
 protected:
  void walk() {
    WizardRun w;
    expect_road(w, GetParam());
  }
};

}  // namespace wizard

}  // namespace zeq::testing
