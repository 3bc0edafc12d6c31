#!/usr/bin/env python3
"""setup.exe on a sample CD whose archive zeq640_2.in@ (Portugal, runtime "mf") is damaged: the
typical road to the folder dialog, then the component archives. The first one is extracted; at
the damaged one the module's message, over the installer's own window, names the archive and
says it is damaged; once it is answered every window of the installer closes and the run ends
with the result of the toolkit's end (0). Nothing of the damaged archive is on the disk."""
from zeq_roads import (ERROR_TITLE, MAIN_TITLE, PROGRESS_TITLE, TYPICAL_FOLDER, Road, archive_entries,
                       host_file, make_full_cd, message_text)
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
    check(text.endswith("\n\nA instalação não pode continuar."), f"the message ends {text[-60:]!r}")
    windows = road.windows_of_setup(box.pid)
    check([w.title for w in windows if w.title == PROGRESS_TITLE] == [], "the progress window is still up")
    check(any(w.title == MAIN_TITLE for w in windows),
          f"the installer's windows closed before the message was answered: {[w.title for w in windows]}")

    road.key(box, "Return")
    code = road.wait_end(30)
    check(code == 0, f"setup.exe ended with {code}, not with the toolkit's end (0)")

    target = host_file(wine, TYPICAL_FOLDER)
    first = archive_entries(cd / "portugal" / "mf" / "640" / "pos640_1.in@")
    for name in first:
        check(target.joinpath(*name.split("/")).is_file(), f"{name} of pos640_1.in@ is missing")
    # The damaged archive's files are put in place only when all of them are sound: none is there.
    left = sorted(str(p.relative_to(target)) for p in target.rglob("*") if p.is_file())
    check([n for n in left if n not in first] == [], f"{TYPICAL_FOLDER} holds more than pos640_1.in@: {left}")
    log(f"{TYPICAL_FOLDER} holds {left}")


if __name__ == "__main__":
    run_test("extraction_window_road", body)
