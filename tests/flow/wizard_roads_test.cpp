// Roads through the wizard beyond its state table: the keys that choose what cannot be clicked,
// conversations left without a choice, ICON-SAI clicked with another key, and several
// installations in one run.
#include <gtest/gtest.h>

#include "support/wizard_roads.h"
#include "ui/key_codes.h"

namespace zeq {
namespace {

using namespace testing::wizard;

// Describes installer runs as pairs of scripted input and expected journal. Keys, clicks and
// message box replies share one queue in the order they are used, while folder dialog answers have
// their own. The expected journal is joined from one piece per window: the pieces for the
// component and country windows already contain their closing line, but those for the runtime and
// language windows do not, because these stay open behind an installation and need window_closed
// after it. The parameterized suites start with blank choices; the last test fills them in before
// the run.
class WizardRoad : public RoadTable {};

// The suites below all feed this one test. Each Road becomes a separate test case, and a failure
// prints the road's name through its stream operator.
TEST_P(WizardRoad, Journal) { walk(); }

// The component window left without a component: the wizard ends, and the run with it.
Road left_with(std::int16_t key_code, std::string name) {
  // One key is the whole script, so a second conversation would find no answer waiting. The
  // component window closes itself in the journal, which is why shutdown follows it directly, and
  // the exit code stays at the default 1000 + toolkit_end.
  return {std::move(name), {press(key_code)}, {}, start + component_window() + shutdown};
}

// None of these keys stands for a component. In the last road the icon outranks the key: Alt+P
// alone would choose "pos" and open the country window, but reported together with ICON-SAI it
// leaves the wizard. PSETUP is still open in all of them, so shutdown selects and closes it.
INSTANTIATE_TEST_SUITE_P(
    ComponentWindowLeft, WizardRoad,
    ::testing::Values(left_with(key::enter, "Enter"), left_with(key::esc, "Esc"), left_with(key::f1, "F1"),
                      left_with(key::ctrl_o, "Ctrl+O"), left_with(key::ctrl_c, "Ctrl+C"),
                      Road{"ICON-SAI clicked with Alt+P: F3, no country window",
                           {click("ICON-SAI", key::alt_p)},
                           {},
                           start + component_window() + shutdown}));

// The same key means different things in different windows: Alt+M is Mocambique in the country
// window but runtime "mf" in the language window. The first road gives "mocambiq" with digit 2,
// then Alt+R gives "rm" with "co@"; the second gives "guine" with digit 3, then "mf" with "in@".
// The null folder cancels the folder dialog, 'y' confirms the cancellation, and F3 leaves the
// component window that comes next.
INSTANTIATE_TEST_SUITE_P(
    CountriesByKey, WizardRoad,
    ::testing::Values(
        Road{"Alt+M chooses Mocambique, whose icon cannot be clicked",
             {press(key::alt_p), press(key::alt_m), press(key::alt_r), reply('y'), press(key::f3)},
             {std::nullopt},
             start + component_window() + country_window("CDOPC_PO.bmp") +
                 language_window("CDOPC_PO.bmp", "CD_MOC.bmp") +
                 Lines{install_line({"pos", "rm", "mocambiq", "2", "640", "co@", "", ""}, "PSETUP PSETLNG")} +
                 cancelled_in_folder_dialog + window_closed + component_window() + shutdown},
        Road{"Alt+G chooses Guine, whose icon cannot be clicked",
             {press(key::alt_a), press(key::alt_g), press(key::alt_m), reply('y'), press(key::f3)},
             {std::nullopt},
             start + component_window() + country_window("CDOPC_AP.bmp") +
                 language_window("CDOPC_AP.bmp", "CD_GUI.bmp") +
                 Lines{install_line({"apl", "mf", "guine", "3", "640", "in@", "", ""}, "PSETUP PSETLNG")} +
                 cancelled_in_folder_dialog + window_closed + component_window() + shutdown}));

// A key without a meaning in the runtime or language window does not stop the wizard: it installs
// with whatever is set. Without a runtime from the language window the archive type stays blank
// too, while the version is 640 even when no country was chosen. Installing "run" alone never
// reaches the folder dialog, so the first road needs neither a folder nor a reply.
INSTANTIATE_TEST_SUITE_P(
    NothingChosen, WizardRoad,
    ::testing::Values(
        Road{"Enter in the runtime window installs with a blank runtime",
             {press(key::alt_r), press(key::enter), press(key::f3)},
             {},
             start + component_window() + runtime_window() +
                 Lines{install_line({"run", "", "", "", "", "", "", ""}, "PSETUP PSETRUN")} + window_closed +
                 component_window() + shutdown},
        Road{"Ctrl+O in the country window: a language window without a country picture",
             {press(key::alt_p), press(key::ctrl_o), press(key::alt_m), reply('y'), press(key::f3)},
             {std::nullopt},
             start + component_window() + country_window("CDOPC_PO.bmp") + language_window("CDOPC_PO.bmp", "") +
                 Lines{install_line({"pos", "mf", "", "", "640", "in@", "", ""}, "PSETUP PSETLNG")} +
                 cancelled_in_folder_dialog + window_closed + component_window() + shutdown},
        Road{"Alt+A in the language window installs with a blank runtime",
             {press(key::alt_p), press(key::alt_p), press(key::alt_a), reply('y'), press(key::f3)},
             {std::nullopt},
             start + component_window() + country_window("CDOPC_PO.bmp") +
                 language_window("CDOPC_PO.bmp", "CD_POR.bmp") +
                 Lines{install_line({"pos", "", "portugal", "0", "640", "", "", ""}, "PSETUP PSETLNG")} +
                 cancelled_in_folder_dialog + window_closed + component_window() + shutdown},
        Road{"Ctrl+C in the language window installs with the choices so far",
             {press(key::alt_a), press(key::alt_a), press(key::ctrl_c), reply('y'), press(key::f3)},
             {std::nullopt},
             start + component_window() + country_window("CDOPC_AP.bmp") +
                 language_window("CDOPC_AP.bmp", "CD_ANG.bmp") +
                 Lines{install_line({"apl", "", "angola", "1", "640", "", "", ""}, "PSETUP PSETLNG")} +
                 cancelled_in_folder_dialog + window_closed + component_window() + shutdown}));

// Going back closes the current window without an install line between its conversation and
// window_closed. In the last road Alt+A twice gives "apl" and "angola" with digit 1; Esc returns
// to the country window, where Enter chooses nothing. The folder is then blank and the language
// window shows no country picture, yet digit 1 still reaches the installation.
INSTANTIATE_TEST_SUITE_P(
    GoingBack, WizardRoad,
    ::testing::Values(
        Road{"ICON-SAI clicked with Alt+M in the runtime window goes back without installing",
             {press(key::alt_r), click("ICON-SAI", key::alt_m), press(key::f3)},
             {},
             start + component_window() + runtime_window() + window_closed + component_window() + shutdown},
        Road{"ICON-SAI clicked with Alt+R in the language window goes back to the country window",
             {press(key::alt_p), press(key::alt_p), click("ICON-SAI", key::alt_r), press(key::esc), press(key::f3)},
             {},
             start + component_window() + country_window("CDOPC_PO.bmp") +
                 language_window("CDOPC_PO.bmp", "CD_POR.bmp") + window_closed + country_window("CDOPC_PO.bmp") +
                 component_window() + shutdown},
        // The country window clears the country again; its digit stays, and the component too.
        Road{"Back from the language window, the country window starts afresh",
             {press(key::alt_a), press(key::alt_a), press(key::esc), press(key::enter), press(key::alt_r), reply('y'),
              press(key::f3)},
             {std::nullopt},
             start + component_window() + country_window("CDOPC_AP.bmp") +
                 language_window("CDOPC_AP.bmp", "CD_ANG.bmp") + window_closed + country_window("CDOPC_AP.bmp") +
                 language_window("CDOPC_AP.bmp", "") +
                 Lines{install_line({"apl", "rm", "", "1", "640", "co@", "", ""}, "PSETUP PSETLNG")} +
                 cancelled_in_folder_dialog + window_closed + component_window() + shutdown}));

// Both installations are marked because the first extraction after a conversation writes the
// install line, and the second pass converses again. The single folder belongs to the second one,
// since "run" asks for none. Completion ends the run at the closing message, so shutdown is not
// appended and the exit code is 1000 + message_box.
INSTANTIATE_TEST_SUITE_P(
    SeveralInstallations, WizardRoad,
    ::testing::Values(Road{
        "The runtime alone, then the wizard again to a completed point-of-sale installation",
        {press(key::alt_r), press(key::alt_r), press(key::alt_p), press(key::alt_p), press(key::alt_m), reply('\0')},
        {"c:\\usr\\zeq"},
        start + component_window() + runtime_window() +
            Lines{install_line({"run", "rm", "", "", "", "", "", ""}, "PSETUP PSETRUN")} + window_closed +
            component_window() + country_window("CDOPC_PO.bmp") + language_window("CDOPC_PO.bmp", "CD_POR.bmp") +
            Lines{install_line({"pos", "mf", "portugal", "0", "640", "in@", "", ""}, "PSETUP PSETLNG")} +
            completed_in_folder_dialog,
        1000 + toolkit_op::message_box}));

// What a chosen row of the versions list leaves before Ctrl+C leads to the wizard: the component
// window clears it all but the country digit and the archive type.
TEST(Wizard, ChoicesLeftFromAnEarlierInstallationAreClearedButDigitAndArchiveType) {
  // The constructor already creates the Run that run_installer() will use, so its choices can be
  // filled in before the start.
  testing::WizardRun w;
  // The values follow the field order of Choices. All eight are filled, so that each item cleared
  // later shows as an empty bracket in the install line.
  testing::assign(w.run().choices, {"apl", "rm", "guine", "3", "640", "co@", "cd_gui.bmp", "cd_rm.bmp"});
  // Alt+M sets the runtime to "mf", but for "run" the archive type is left alone, so the old "co@"
  // stays beside it, as does digit 3.
  expect_road(w, {"",
                  {press(key::alt_r), press(key::alt_m), press(key::f3)},
                  {},
                  start + component_window() + runtime_window() +
                      Lines{install_line({"run", "mf", "", "3", "", "co@", "", ""}, "PSETUP PSETRUN")} +
                      window_closed + component_window() + shutdown});
  // The F3 that left the component window is still the last key after the closing calls.
  EXPECT_EQ(w.run().ui.last_key, key::f3);
}

}  // namespace
}  // namespace zeq
