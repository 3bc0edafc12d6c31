#!/usr/bin/env python3
"""A damaged archive on the CD (zeq640_2.in@ of Portugal, MfCobol): the extraction module names
it in its message, which ends by saying that nothing of the installation is left; once the message
is answered, every window of the installer closes and the run ends, with no closing message and
no configuration batch. The new installation is undone whole: no registry file, no runtime
folder, and nothing in c:\\usr\\zeq, not even the first archive's files."""
from zeq_kept import check_no_installation_left
from zeq_roads import CLOSING_TITLE, ERROR_TITLE, MAIN_TITLE, TYPICAL_FOLDER, Road, host_file, make_full_cd, message_text
from zeq_wine import check, run_test

DAMAGED = r"portugal\mf\640\zeq640_2.in@"


def body(wine):
    cd = make_full_cd(wine, damage=DAMAGED)
    road = Road(wine)
    road.start_from_cd(cd)
    dialog = road.wizard_to_folder_dialog()
    road.type_folder(dialog, TYPICAL_FOLDER)
    box = road.watch_progress(ERROR_TITLE, forbid=(CLOSING_TITLE,))
    road.screenshot("damaged archive", box)
    text = message_text(box)
    check(f"O arquivo «D:\\{DAMAGED}» está danificado" in text, f"the message says {text!r}")
    check(text.endswith("A instalação não pode continuar. Nada desta instalação ficou no disco."),
          f"the message ends {text[-60:]!r}")
    road.key(box, "Return")
    road.wait_end(60)
    check(not wine.x_windows(MAIN_TITLE) and not wine.x_windows(ERROR_TITLE),
          "windows of the installer are still on screen after the run")
    road.screenshot("after the run")

    check_no_installation_left(wine)
    target = host_file(wine, TYPICAL_FOLDER)
    check(not target.exists(), f"c:\\usr\\zeq is left, holding {sorted(str(p) for p in target.rglob('*'))}")


if __name__ == "__main__":
    run_test("scenario_damaged_archive", body)
