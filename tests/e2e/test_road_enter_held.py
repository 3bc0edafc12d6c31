#!/usr/bin/env python3
"""The typical road by keys, with the Enter that confirms the folder held down until the closing
message "Fim da Instalação" has been on screen for a while: the key's repeats go on the whole
time, and none of them answers the closing message, nor does the key's release. The message
stays until Enter is pressed again; then the run ends with the installation in place."""
import time

from zeq_roads import (CLOSING_TITLE, TYPICAL_FOLDER, Road, answer_closing_message, check_closing_box,
                       check_typical_result, make_full_cd)
from zeq_wine import _bounded, check, log, run_test


def keyboard(wine, action, key):
    """A key pressed or released on the keyboard itself (XTEST), for the window that has it."""
    _bounded(["xdotool", action, key], 15, env=wine.env, check_status=False)


def body(wine):
    cd = make_full_cd(wine)
    road = Road(wine)
    road.start_from_cd(cd)
    dialog = road.wizard_to_folder_dialog()
    road.type_folder_only(dialog, TYPICAL_FOLDER)
    keyboard(wine, "keydown", "Return")
    try:
        box = road.watch_progress(CLOSING_TITLE)
        time.sleep(1.5)
        check(wine.x_windows(CLOSING_TITLE) and road.process.poll() is None,
              "the closing message went by the repeats of the Enter held since the folder dialog")
    finally:
        keyboard(wine, "keyup", "Return")
    time.sleep(1)
    check(wine.x_windows(CLOSING_TITLE) and road.process.poll() is None,
          "the closing message went when the Enter held since the folder dialog was released")
    road.screenshot("closing message", box)
    check_closing_box(road, box, TYPICAL_FOLDER)
    answer_closing_message(road, box)
    files, _ = check_typical_result(wine, cd)
    log(f"the closing message waited for a fresh Enter; c:\\usr\\zeq holds {len(files)} files")


if __name__ == "__main__":
    run_test("road_enter_held", body)
