// A whole installer run for the wizard's flow tests: every toolkit call and every call of the
// folder dialog goes into one journal in the order made, and the moment the install procedure
// starts is marked there with the install choices it was given and the windows open behind it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/fixed_text.h"
#include "core/windows1252.h"
#include "ui/key_codes.h"
#include "support/fakes.h"

namespace zeq::testing {

using Lines = std::vector<std::string>;

// The install choices as a journal line shows them, blank items empty.
struct Choices {
  std::string component, runtime, country_folder, country_digit, version, archive_type, country_bitmap,
      runtime_bitmap;
};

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
    h.run = std::make_unique<Run>(Services{h.os, toolkit_, folder_dialog_, unzip_, *h.record_files});
    h.os.add_file("D:\\autorun\\bin\\setup.exe");
  }

  // Runs the installer from the CD's autorun\bin folder, no earlier installation recorded.
  std::int32_t run_installer() { return h.run_installer(); }
  Run& run() { return *h.run; }

  Harness h;  // its toolkit and modules answer; its run is replaced by one over the journal
  Lines journal;

 private:
  // The install procedure extracts the runtime archives in every installation, after steps that
  // reach only the operating system: the first extraction after a conversation marks its start.
  bool conversed_ = false;

  void mark_install() {
    const InstallChoices& c = run().choices;
    auto t = [](const auto& item) { return std::string(item.trimmed()); };
    std::string windows;
    for (Panel panel : all_panels) {
      if (run().ui.window_flag(panel) != '1') continue;
      if (!windows.empty()) windows += " ";
      windows += trim_blanks(panel_name(panel));
    }
    journal.push_back(install_line({t(c.component), t(c.runtime), t(c.country_folder), t(c.country_digit),
                                    t(c.version), t(c.archive_type), t(c.country_bitmap), t(c.runtime_bitmap)},
                                   windows));
  }

  class JournalingToolkit : public Toolkit {
   public:
    explicit JournalingToolkit(WizardRun& w) : w_(w) {}
    std::int32_t call(std::int16_t operation, std::span<std::uint8_t> block) override {
      std::int32_t result = w_.h.toolkit.call(operation, block);
      std::string line = operation_name(operation);
      std::string_view detail = trim_blanks(w_.h.toolkit.calls.back().detail);
      // The definition handed to load panel is the catalogue's; the window opened next names it.
      if (!detail.empty() && operation != toolkit_op::load_panel) line += " " + std::string(detail);
      if (operation == toolkit_op::set_field) {
        std::string_view value(reinterpret_cast<const char*>(block.data()) + FieldBlock::variable_offset,
                               FieldBlock::variable_room);
        value = trim_blanks(value);
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        line += " [" + std::string(value) + "]";
      }
      if (operation == toolkit_op::converse) w_.conversed_ = true;
      w_.journal.push_back(line);
      return result;
    }

   private:
    WizardRun& w_;
  };

  class JournalingFolderDialog : public FolderDialogModule {
   public:
    explicit JournalingFolderDialog(WizardRun& w) : w_(w) {}
    std::int32_t call(FolderDialogRequest& request) override {
      w_.journal.push_back("folder dialog");
      return w_.h.folder_dialog.call(request);
    }
    void release() override { w_.h.folder_dialog.release(); }

   private:
    WizardRun& w_;
  };

  class MarkingUnzip : public UnzipModule {
   public:
    explicit MarkingUnzip(WizardRun& w) : w_(w) {}
    std::int32_t call(UnzipRequest& request) override {
      if (w_.conversed_) w_.mark_install();
      w_.conversed_ = false;
      return w_.h.unzip.call(request);
    }
    void release() override { w_.h.unzip.release(); }

   private:
    WizardRun& w_;
  };

  JournalingToolkit toolkit_{*this};
  JournalingFolderDialog folder_dialog_{*this};
  MarkingUnzip unzip_{*this};
};

// The journal lines of the wizard's windows, as a run through them makes them.
namespace wizard {

inline Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The main flow up to the wizard, PSETUP staying open behind it, and from the wizard to the end.
inline const Lines start = {"toolkit start ZEQ", "load panel", "open window PSETUP", "show window"};
inline const Lines shutdown = {"select window PSETUP", "close window", "toolkit end"};

inline Lines opened(std::string_view panel) {
  return {"load panel", "open window " + std::string(panel), "show window"};
}

// How a changed picture shows in the journal: the bitmap name in 12 characters and the tag.
inline std::string picture(std::string_view bitmap, std::string_view tag) {
  if (bitmap.empty()) return "[]";
  std::string name(bitmap);
  name.resize(12, ' ');
  return "[" + name + std::string(tag) + "]";
}

// The component window is closed whatever its conversation gave.
inline Lines component_window() { return opened("PSETACT") + Lines{"converse PSETACT", "close window"}; }
inline Lines runtime_window() { return opened("PSETRUN") + Lines{"converse PSETRUN"}; }
// The country window is closed whatever its conversation gave.
inline Lines country_window(std::string_view component_bitmap) {
  return opened("PSETPAI") +
         Lines{"get field 7", "set field 7 " + picture(component_bitmap, "1/160"), "converse PSETPAI",
               "close window"};
}
inline Lines language_window(std::string_view component_bitmap, std::string_view country_bitmap) {
  return opened("PSETLNG") + Lines{"get field 7",
                                   "set field 7 " + picture(component_bitmap, "1/160"),
                                   "get field 5",
                                   "set field 5 " + picture(country_bitmap, "1/124"),
                                   "get field 10",
                                   "set field 10 " + picture("CD_VR64X.bmp", "1/130"),
                                   "converse PSETLNG"};
}
inline const Lines window_closed = {"close window"};

using namespace zeq::literals;
inline const std::string cancel_question = "message box " + std::string("Cancelamento da Instalação"_w.view());
inline const std::string closing_message = "message box " + std::string("Fim da Instalação"_w.view());

// The folder dialog cancelled and the cancellation confirmed: the install procedure returns.
inline const Lines cancelled_in_folder_dialog = {"folder dialog", cancel_question};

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
  EXPECT_EQ(text(w.journal), text(road.journal));
  EXPECT_TRUE(w.h.toolkit.script_used_up());
  EXPECT_TRUE(w.h.folder_dialog.answers.empty());
}

}  // namespace wizard

}  // namespace zeq::testing
