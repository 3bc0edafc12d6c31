#!/usr/bin/env python3
"""Links planted where the installer writes, as any user of the PC can plant them at the root of
C: before an administrator installs: c:\\zeqexemf made a link to another folder (standing for the
system folder, with its own msvbvm50.dll and comdlg32.ocx), c:\\usr made a link, and c:\\usr\\zeq
made a link to a folder holding its own rodez.bat and programas\\rodez.cfg; last, c:\\usr made by
another user (root, when the test may ask it). Wine reports a Unix symbolic link as a reparse
point, as Windows reports a junction, and a folder of another Unix user as another account's. Each new installation is refused
before anything is written through the link, with a message that names the link and says what
to do: the runtime folder's at once after the wizard, the destination's once the folder is
chosen, after the runtime was installed and then undone. The folder each link leads to holds
exactly what it held, the link is the same link, no registration names anything through it, no
journal is left, and nothing of the installation stays on the disk."""
import os

from zeq_faults import answer_and_check_end, snapshot, write_files
from zeq_kept import check_nothing_left, digest
from zeq_roads import (ERROR_TITLE, TYPICAL_FOLDER, Road, host_file, make_full_cd, message_text,
                       registered_controls)
from zeq_wine import ask_root, check, log, run_test

THE_SYSTEMS = {"msvbvm50.dll": b"MZ a biblioteca do sistema\r\n", "comdlg32.ocx": b"MZ o controlo do sistema\r\n"}
THE_SHOPS = {"rodez.bat": b"@echo a configuracao da loja\r\n", "programas/rodez.cfg": b"configuracao da loja\r\n"}


def refused_text(folder, why="é uma ligação para outro local"):
    return f"A pasta «{folder}» {why}. Nada foi instalado. Remova-a e volte a instalar."


def destination_refused(wine, cd, expected):
    """The typical road up to the folder dialog, c:\\usr\\zeq confirmed, and the refusal once the
    runtime was installed and undone."""
    road = Road(wine)
    road.start_from_cd(cd)
    dialog = road.wizard_to_folder_dialog()
    road.key(dialog, "Return")
    box = road.watch_progress(ERROR_TITLE)
    text = message_text(box)
    check(text == expected, f"the message says {text!r}, expected {expected!r}")
    answer_and_check_end(road, box)


def plant(wine, link_path, victim_path, files):
    """A folder with `files` and a link to it; returns the link's and the folder's host paths and
    what the folder holds."""
    link, victim = host_file(wine, link_path), host_file(wine, victim_path)
    victim.mkdir(parents=True, exist_ok=True)
    write_files(victim, files)
    link.parent.mkdir(parents=True, exist_ok=True)
    os.symlink(victim, link)
    return link, victim, snapshot(victim)


def check_untouched(wine, link_path, link, victim, held):
    check(snapshot(victim) == held, f"{victim.name}, where the link leads, was changed")
    check(os.path.islink(link) and os.readlink(link) == str(victim), f"the link {link.name} was changed")
    check(not host_file(wine, r"c:\zeqinst.jnl").exists(), "the installation's journal was left")
    check(not host_file(wine, r"c:\zeqexerm").exists(), "the other runtime's folder was made")
    # The undone runtime registered the controls it placed; none of them names a file through
    # the link or in the folder it leads to.
    for control, values in registered_controls(wine).items():
        for name, data in values.items():
            for text in (name, str(data)):
                lowered = text.lower()
                check(f"\\{victim.name}\\" not in lowered and not lowered.startswith(link_path.lower() + "\\"),
                      f"{control} is registered through the link: {text}")
    log(f"{link_path}: the link and {victim.name} as they were, no registration through them")


def refused_box(road, expected):
    box = road.wait_titled(ERROR_TITLE, 150, shot="refused")
    text = message_text(box)
    check(text == expected, f"the message says {text!r}, expected {expected!r}")
    answer_and_check_end(road, box)


def body(wine):
    cd = make_full_cd(wine)
    registered_before = registered_controls(wine)

    # The runtime folder: refused once the wizard is through, before the folder dialog.
    before = digest(wine)
    link, victim, held = plant(wine, r"c:\zeqexemf", r"c:\sistema", THE_SYSTEMS)
    road = Road(wine)
    road.start_from_cd(cd)
    road.choose("PSETACT", "ICON-POS", "alt+p", False)
    road.choose("PSETPAI", "ICON-POR", "alt+p", False)
    road.choose("PSETLNG", "ICON-MF", "alt+m", False)
    refused_box(road, refused_text(r"c:\zeqexemf"))
    check_untouched(wine, r"c:\zeqexemf", link, victim, held)
    check(registered_controls(wine) == registered_before, "controls were registered")
    link.unlink()
    check_nothing_left(wine, before)

    # c:\usr, and then c:\usr\zeq itself: refused once the folder is chosen.
    for link_path, victim_path, files, refused in (
            (r"c:\usr", r"c:\outra", {}, r"c:\usr"),
            (TYPICAL_FOLDER, r"c:\loja", THE_SHOPS, TYPICAL_FOLDER)):
        before = digest(wine)
        link, victim, held = plant(wine, link_path, victim_path, files)
        destination_refused(wine, cd, refused_text(refused))
        check_untouched(wine, link_path, link, victim, held)
        link.unlink()
        check_nothing_left(wine, before)

    # c:\usr of another user: his to change (the owner Wine reports for another Unix user's).
    usr = host_file(wine, r"c:\usr")
    write_files(usr, {"dele.txt": b"de outro utilizador\r\n"})
    held = snapshot(usr)
    answer = ask_root("press", usr)
    if answer is None:
        log("c:\\usr of another user: not planted, the test may not ask root")
        return
    check(answer[0] == 0, f"c:\\usr could not be made another user's: {answer[1]}")
    before = digest(wine)
    destination_refused(wine, cd, refused_text(r"c:\usr", "pertence a outro utilizador"))
    check(snapshot(usr) == held, "c:\\usr, another user's, was changed")
    check_nothing_left(wine, before)


if __name__ == "__main__":
    run_test("fault_planted_places", body, timeout=420)
