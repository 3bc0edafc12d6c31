#!/usr/bin/env python3
"""setup.exe on a sample CD whose archive zeq640_2.in@ (Portugal, runtime "mf") is damaged: the
typical road to the folder dialog, then the component archives. The first one is extracted; at
the damaged one the module's message, over the installer's own window, names the archive and
says it is damaged; once it is answered every window of the installer closes and the run ends
with the result of the toolkit's end (0). The new installation is undone whole: nothing of the
damaged archive, nor of the first one, is on the disk."""
from zeq_kept import check_no_installation_left
from zeq_roads import ERROR_TITLE, MAIN_TITLE, PROGRESS_TITLE, TYPICAL_FOLDER, Road, host_file, make_full_cd, message_text
from zeq_wine import check, log, run_test

DAMAGED = r"portugal\mf\640\zeq640_2.in@"


def body(wine):
    cd = make_full_cd(wine, damage=DAMAGED)
    road = Road(wine)
    road.start_from_cd(cd)
    dialog = road.wizard_to_folder_dialog()
    road.type_folder(dialog, TYPICAL_FOLDER)

    box = road.watch_progress(ERROR_TITLE)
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

    target = host_file(wine, TYPICAL_FOLDER)
    check(not target.exists(), f"{TYPICAL_FOLDER} is left, holding {sorted(str(p) for p in target.rglob('*'))}")
    check_no_installation_left(wine)
    log(f"{TYPICAL_FOLDER} is gone with the installation")


if __name__ == "__main__":
    run_test("extraction_window_road", body)
