#!/usr/bin/env python3
"""Cancel in the folder dialog, answered both ways. "No" to "Pretende cancelar a Instalação?"
shows the dialog again from the same initial folder, whatever had been typed; "Yes" leaves the
installation and undoes what it did before the dialog, as a failure would: nothing is recorded,
no folder is made, no runtime folder is left, and the wizard starts over at the component
window, where F3 ends the run."""
from zeq_kept import JOURNAL, check_no_installation_left
from zeq_roads import (CANCEL_TITLE, TYPICAL_FOLDER, check_runtime, host_file, message_text,
                       new_installation_to_folder_dialog, registry_file)
from zeq_wine import check, run_test

QUESTION = "Pretende cancelar a Instalação?"


def cancel(road, dialog):
    road.key(dialog, "Escape")
    box = road.wait_titled(CANCEL_TITLE, shot="cancel question")
    check(message_text(box) == QUESTION, f"the cancel question says {message_text(box)!r}")
    buttons = sorted(t.replace("&", "") for t in box.texts("Button"))
    check(buttons == ["No", "Yes"], f"the cancel question has the buttons {buttons}")
    return box


def body(wine):
    cd, road, dialog = new_installation_to_folder_dialog(wine)
    check_runtime(wine, cd, support=False)  # made before the dialog
    road.type_folder_only(dialog, r"c:\outra")
    road.answer_box(cancel(road, dialog), "No")

    dialog = road.wait_folder_dialog()
    shown = road.folder_in_dialog(dialog)
    check(shown == TYPICAL_FOLDER, f"after No the dialog starts at {shown!r}, expected {TYPICAL_FOLDER!r}")
    road.answer_box(cancel(road, dialog), "Yes")

    again = road.wait_panel("PSETACT", timeout=60)
    check(registry_file(wine, "mf") is None and registry_file(wine, "rm") is None,
          "a cancelled installation was recorded")
    for folder in (TYPICAL_FOLDER, r"c:\outra"):
        check(not host_file(wine, folder).exists(), f"a cancelled installation made {folder}")
    check_no_installation_left(wine)
    check(not host_file(wine, JOURNAL).exists(), "the cancelled installation left its journal")
    road.key(again, "F3")
    road.wait_end(60)


if __name__ == "__main__":
    run_test("scenario_cancel", body)
