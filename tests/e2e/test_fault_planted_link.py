#!/usr/bin/env python3
"""A link planted in an earlier installation's folder before an update: c:\\usr\\zeq holds the
user's files and the suite's, but its folder "programas", where the first component archive puts
its files, has been made a link (by any user: the folder lies under C:\\) to another folder,
c:\\vitima, standing for a system folder. The update of row 2 (point of sale, MfCobol) by F2 goes
up to the extraction, which refuses the archive before writing anything and names the link, and
says that the earlier installation was kept as it was. Once the message is answered every window
closes and the run ends. Nothing is written through the
link: c:\\vitima holds exactly what it held, the link is still the same link, and the folder
holds what it held before."""
import os

from zeq_faults import (EARLIER_SUITE_FILES, KEPT, USER_FILES, answer_and_check_end, extraction_failure, snapshot,
                        write_files)
from zeq_roads import (TYPICAL_FOLDER, Road, archive_names, component_archives, make_full_cd,
                       seed_earlier_installations, select_row)
from zeq_wine import check, run_test

# What the folder the link leads to holds: a file of the same name as one the archive brings.
VICTIM_FILES = {"sistema.dll": b"MZ sistema\r\n", "leia.txt": b"nao tocar\r\n"}


def body(wine):
    cd = make_full_cd(wine)
    first = component_archives("pos", "mf", "0")[0]
    names = archive_names(cd / "portugal" / "mf" / "640" / first)
    linked = names[0].split("/")[0]
    check("/" in names[0], f"the first file of {first} is not in a folder: {names[0]!r}")

    folder = wine.drive_c / "usr" / "zeq"
    victim = wine.drive_c / "vitima"
    write_files(folder, {n: d for n, d in {**USER_FILES, **EARLIER_SUITE_FILES}.items() if not n.startswith(linked + "/")})
    write_files(victim, {**VICTIM_FILES, names[0].split("/", 1)[1]: b"copia da vitima\r\n"})
    os.symlink(victim, folder / linked)
    victim_before, folder_before = snapshot(victim), snapshot(folder)
    seed_earlier_installations(wine)

    road = Road(wine)
    road.start_from_cd(cd)
    window = road.wait_panel("PSETUP")
    window = select_row(road, window, "Down", 1)
    road.key(window, "F2")
    dialog = road.wait_folder_dialog()
    check(road.folder_in_dialog(dialog) == TYPICAL_FOLDER, "the folder dialog does not start at the row's folder")
    road.key(dialog, "Return")
    box, text = extraction_failure(road, KEPT)
    expected = (f"A pasta «{TYPICAL_FOLDER}\\{linked}» é uma ligação para outro local (ligação simbólica ou junção): "
                f"o arquivo «D:\\portugal\\mf\\640\\{first}» não foi extraído, para que nada seja escrito fora da "
                "pasta de destino.")
    check(text == expected, f"the message says {text!r}, expected {expected!r}")
    answer_and_check_end(road, box)

    check(snapshot(victim) == victim_before, "the folder the link leads to was changed")
    check(os.path.islink(folder / linked) and os.readlink(folder / linked) == str(victim),
          "the link in the folder was changed")
    # The snapshot of the folder follows the link: what it shows there is the victim's, unchanged.
    check(snapshot(folder) == folder_before, "the installation folder was changed")


if __name__ == "__main__":
    run_test("fault_planted_link", body, timeout=240)
