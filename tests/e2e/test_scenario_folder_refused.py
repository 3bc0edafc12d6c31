#!/usr/bin/env python3
"""The folder dialog refuses a folder the installation cannot use and says why, and the
installer's own question comes for a drive's root alone. A relative folder ("zeq\\inst") is
refused with a message and the dialog stays; "c:\\" passes the dialog and brings "Não indicou
directório de Instalação", where Yes shows the dialog again; then cancelling leaves the
installation with nothing recorded."""
from zeq_roads import (CANCEL_TITLE, FOLDER_TITLE, MESSAGE_BOX_CLASS, REPEAT_TITLE, host_file, message_text,
                       new_installation_to_folder_dialog, registry_file)
from zeq_wine import check, run_test

DIALOG_CLASS = "ZeqFolderDialog"  # the refusal is a message box with the dialog's title


def body(wine):
    _, road, dialog = new_installation_to_folder_dialog(wine)

    road.type_folder_only(dialog, r"zeq\inst")
    road.key(dialog, "Return")
    refusal = road.wait_titled(FOLDER_TITLE, class_name=MESSAGE_BOX_CLASS, shot="relative folder refused")
    text = message_text(refusal)
    check(text.startswith("Indique a pasta completa, a começar pela letra da unidade"),
          f"the refusal says {text!r}")
    road.answer_box(refusal, "OK")

    dialog = road.wait_titled(FOLDER_TITLE, class_name=DIALOG_CLASS)
    check(road.folder_in_dialog(dialog) == r"zeq\inst", "the refused folder left the dialog")
    road.type_folder_only(dialog, "c:\\")
    road.key(dialog, "Return")
    question = road.wait_titled(REPEAT_TITLE, shot="repeat question")
    check(message_text(question) == "Pretende repetir directório de Instalação",
          f"the repeat question says {message_text(question)!r}")
    road.answer_box(question, "Yes")

    dialog = road.wait_titled(FOLDER_TITLE, class_name=DIALOG_CLASS)
    road.key(dialog, "Escape")
    road.answer_box(road.wait_titled(CANCEL_TITLE, shot="cancel question"), "Yes")
    again = road.wait_panel("PSETACT", timeout=60)
    check(registry_file(wine, "mf") is None, "a refused folder was recorded")
    check(not host_file(wine, r"c:\usr\zeq").exists(), "a refused folder was made")
    road.key(again, "F3")
    road.wait_end(60)


if __name__ == "__main__":
    run_test("scenario_folder_refused", body)
