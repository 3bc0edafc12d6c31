// The wizard's state table walked row by row through whole installer runs: each case states the
// user's answers and the exact toolkit calls, with the install choices the install procedure is
// given when it starts.
#include <gtest/gtest.h>

#include "support/wizard_roads.h"
#include "ui/key_codes.h"

namespace zeq {
namespace {

using namespace testing::wizard;

// Follows the wizard from the component window either to the runtime window or through the country
// window to the language window, then into an installation and back to the component window. A row
// that returns there needs one more key to end the run, so most scripts finish with F3 although
// the row is about an earlier key. Install lines name the windows open at that moment, which shows
// that the runtime or language window is closed only after the installation returns.
class WizardStateTable : public RoadTable {};

// Every row is a complete run of its own, so no choices carry over from one row to the next.
TEST_P(WizardStateTable, Row) { walk(); }

// The runtime window sets only the runtime: country, version and archive type stay blank when
// "run" is the first thing chosen.
const Choices run_mf = {"run", "mf", "", "", "", "", "", ""};
// Alt+P, Alt+P, Alt+M: component "pos", then Portugal with digit 0, then "mf", which brings
// archive type "in@". The cancelled and the completed installation share these choices, because
// both start alike and differ only in the folder dialog's answer.
const Choices pos_portugal_mf = {"pos", "mf", "portugal", "0", "640", "in@", "", ""};

// Esc serves as the key for going back in the runtime, country and language windows. In the row
// that returns from an installation, the first pass gives "apl", "rm", "angola", 1, 640 and "co@";
// after the cancellation the component window clears the folder and version, so the second pass
// installs "run" with "mf" but still carries 1 and "co@". A null folder must be paired with the
// reply 'y' to the cancel question, and a real folder with '\0' to the closing message. Only the
// completed row overrides the exit code, since its run ends without shutdown.
INSTANTIATE_TEST_SUITE_P(
    Rows, WizardStateTable,
    ::testing::Values(
        Road{"Component: the close code leaves the wizard",
            {press(key::close_code)},
            {},
            start + component_window() + shutdown},
        Road{"Component: F3 leaves the wizard",
            {press(key::f3)},
            {},
            start + component_window() + shutdown},
        Road{"Component: run chosen opens the runtime window",
            {click("ICON-RUN"), press(key::esc), press(key::f3)},
            {},
            start + component_window() + runtime_window() + window_closed + component_window() + shutdown},
        Road{"Component: pos or apl chosen opens the country window",
            {press(key::alt_a), press(key::esc), press(key::f3)},
            {},
            start + component_window() + country_window("CDOPC_AP.bmp") + component_window() + shutdown},
        Road{"Component: anything else leaves the wizard",
            {press(key::enter)},
            {},
            start + component_window() + shutdown},
        Road{"Runtime: the close code goes back to the component window",
            {press(key::alt_r), press(key::close_code), press(key::f3)},
            {},
            start + component_window() + runtime_window() + window_closed + component_window() + shutdown},
        Road{"Runtime: another key installs with the runtime window open",
            {press(key::alt_r), press(key::alt_m), press(key::f3)},
            {},
            start + component_window() + runtime_window() + Lines{install_line(run_mf, "PSETUP PSETRUN")} +
                window_closed + component_window() + shutdown},
        Road{"Country: F3 (ICON-SAI) goes back to the component window",
            {press(key::alt_p), click("ICON-SAI"), press(key::f3)},
            {},
            start + component_window() + country_window("CDOPC_PO.bmp") + component_window() + shutdown},
        Road{"Country: another key opens the language window",
            {press(key::alt_p), press(key::alt_p), press(key::esc), press(key::esc), press(key::f3)},
            {},
            start + component_window() + country_window("CDOPC_PO.bmp") +
                language_window("CDOPC_PO.bmp", "CD_POR.bmp") + window_closed + country_window("CDOPC_PO.bmp") +
                component_window() + shutdown},
        Road{"Language: the close code goes back to the country window",
            {press(key::alt_a), press(key::alt_a), press(key::close_code), press(key::f3), press(key::close_code)},
            {},
            start + component_window() + country_window("CDOPC_AP.bmp") +
                language_window("CDOPC_AP.bmp", "CD_ANG.bmp") + window_closed + country_window("CDOPC_AP.bmp") +
                component_window() + shutdown},
        Road{"Language: another key installs with the language window open",
            {press(key::alt_p), press(key::alt_p), press(key::alt_m), reply('y'), press(key::f3)},
            {std::nullopt},
            start + component_window() + country_window("CDOPC_PO.bmp") +
                language_window("CDOPC_PO.bmp", "CD_POR.bmp") + Lines{install_line(pos_portugal_mf, "PSETUP PSETLNG")} +
                cancelled_in_folder_dialog + window_closed + component_window() + shutdown},
        Road{"Installing: the returning procedure leads to the component window, choices cleared",
            {press(key::alt_a), press(key::alt_a), press(key::alt_r), reply('y'), press(key::alt_r),
             press(key::alt_m), press(key::f3)},
            {std::nullopt},
            start + component_window() + country_window("CDOPC_AP.bmp") +
                language_window("CDOPC_AP.bmp", "CD_ANG.bmp") +
                Lines{install_line({"apl", "rm", "angola", "1", "640", "co@", "", ""}, "PSETUP PSETLNG")} +
                cancelled_in_folder_dialog + window_closed + component_window() + runtime_window() +
                // The digit and the archive type of the pass before are kept.
                Lines{install_line({"run", "mf", "", "1", "", "co@", "", ""}, "PSETUP PSETRUN")} + window_closed +
                component_window() + shutdown},
        Road{"Installing: a completed installation ends the run",
            {press(key::alt_p), press(key::alt_p), press(key::alt_m), reply('\0')},
            {"c:\\usr\\zeq"},
            start + component_window() + country_window("CDOPC_PO.bmp") +
                language_window("CDOPC_PO.bmp", "CD_POR.bmp") + Lines{install_line(pos_portugal_mf, "PSETUP PSETLNG")} +
                completed_in_folder_dialog,
            1000 + toolkit_op::message_box}));

}  // namespace
}  // namespace zeq
