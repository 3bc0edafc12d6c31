#!/usr/bin/env python3
"""A damaged archive on the CD (zeq640_2.in@ of Portugal, MfCobol): the typical road to the folder
dialog, then the component archives. The first one is extracted; at the damaged one the
extraction module's message, over the installer's own window (the progress window gone), names
the archive, says it is damaged and ends by saying that nothing of the installation is left; once
it is answered every window of the installer closes and the run ends with the result of the
toolkit's end (0), with no closing message and no configuration batch. The new installation is
undone whole: no registry file, no runtime folder, and nothing in c:\\usr\\zeq, not even the
first archive's files."""
from zeq_kept import check_no_installation_left
from zeq_roads import (CLOSING_TITLE, ERROR_TITLE, MAIN_TITLE, PROGRESS_TITLE, TYPICAL_FOLDER, host_file,
                       message_text, new_installation_to_folder_dialog)
from zeq_wine import check, log, run_test

DAMAGED = r"portugal\mf\640\zeq640_2.in@"


def body(wine):
    _, road, dialog = new_installation_to_folder_dialog(wine, damage=DAMAGED)
    road.type_folder(dialog, TYPICAL_FOLDER)

    box = road.watch_progress(ERROR_TITLE, forbid=(CLOSING_TITLE,))
    road.screenshot("damaged archive", box)
    text = message_text(box)
    check(text.startswith(f"O arquivo «D:\\{DAMAGED}» está danificado: "), f"the message says {text!r}")
    check(text.endswith("\n\nA instalação não pode continuar. Nada desta instalação ficou no disco."),
          f"the message ends {text[-60:]!r}")
    windows = road.windows_of_setup(box.pid)
    check([w.title for w in windows if w.title == PROGRESS_TITLE] == [], "the progress window is still up")
    check(any(w.title == MAIN_TITLE for w in windows),
          f"the installer's windows closed before the message was answered: {[w.title for w in windows]}")

    road.key(box, "Return")
    code = road.wait_end(30)
    check(code == 0, f"setup.exe ended with {code}, not with the toolkit's end (0)")
    check(not wine.x_windows(MAIN_TITLE) and not wine.x_windows(ERROR_TITLE),
          "windows of the installer are still on screen after the run")
    road.screenshot("after the run")

    check_no_installation_left(wine)
    target = host_file(wine, TYPICAL_FOLDER)
    check(not target.exists(), f"{TYPICAL_FOLDER} is left, holding {sorted(str(p) for p in target.rglob('*'))}")
    log(f"{TYPICAL_FOLDER} is gone with the installation")


if __name__ == "__main__":
    run_test("scenario_damaged_archive", body)
