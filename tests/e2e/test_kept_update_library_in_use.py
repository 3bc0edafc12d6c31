#!/usr/bin/env python3
"""An update while a program of the suite holds a library of the runtime folder loaded: release 1
is installed in c:\\usr\\zeq and a program has c:\\zeqexemf\\msvbvm50.dll loaded (LoadLibrary) for
the whole update from release 2. The library can be renamed aside but not removed: the update
ends with its closing message, msvbvm50.dll is release 2's, the one kept aside stays while it is
loaded and is named for removal when Windows starts next (PendingFileRenameOperations), and no
journal is left. The next start says nothing of an interrupted installation and shows its main
window; a restart of Windows (wineboot) removes the library kept aside."""
import time

from zeq_faults import FileHolder
from zeq_kept import JOURNAL, RECOVERY_TITLE, earlier_installation, newer_cd, start_update
from zeq_roads import (TYPICAL_FOLDER, Road, answer_closing_message, check_closing_box, check_component,
                       check_same_bytes, host_file)
from zeq_wine import check, log, run_test

LIBRARY = r"c:\zeqexemf\msvbvm50.dll"
SESSION_MANAGER = r"HKLM\System\CurrentControlSet\Control\Session Manager"


def kept_aside(wine):
    return sorted(p for p in host_file(wine, r"c:\zeqexemf").iterdir() if p.name.lower().startswith("msvbvm50.dll.~zq"))


def body(wine):
    earlier_installation(wine)
    cd = newer_cd(wine)
    holder = FileHolder(wine, LIBRARY, load=True)
    road = Road(wine)
    dialog = start_update(road, cd)
    road.key(dialog, "Return")
    box = road.closing_message()
    check_closing_box(road, box, TYPICAL_FOLDER)
    answer_closing_message(road, box)
    check_component(wine, cd, TYPICAL_FOLDER)
    check_same_bytes(host_file(wine, LIBRARY), (cd / "autorun" / "bin" / "msvbvm50.dll").read_bytes(), LIBRARY)
    check(not host_file(wine, JOURNAL).exists(), "the completed update left its journal")
    aside = kept_aside(wine)
    check(len(aside) == 1, f"the library kept aside: {[p.name for p in aside]}")
    pending = wine.reg_query(SESSION_MANAGER, "PendingFileRenameOperations")
    check(pending is not None and aside[0].name.lower() in pending[1].lower(),
          f"the library kept aside is not named for removal at the next start of Windows: {pending}")
    log(f"{aside[0].name} stays while the library is loaded, named for removal at restart")

    holder.let_go()
    again = Road(wine)
    again.start_from_cd(cd)
    window = again.wait_panel("PSETUP")
    check(not wine.x_windows(RECOVERY_TITLE), "the next start spoke of an interrupted installation")
    again.key(window, "F3")
    again.wait_end(60)

    wine.wine("wineboot", "-r", timeout=120)
    deadline = time.monotonic() + 30
    while kept_aside(wine) and time.monotonic() < deadline:
        time.sleep(0.5)
    check(not kept_aside(wine), "the restart did not remove the library kept aside")


if __name__ == "__main__":
    run_test("kept_update_library_in_use", body, timeout=290, programs=("setup.exe", "wintext.exe", "hold_file.exe"))
