#!/usr/bin/env python3
"""The registry file held by another program: c:\\zeqexemf\\zeqinst.dir lists earlier
installations, c:\\usr\\zeq among them, and a program keeps the file open for reading and
writing, sharing nothing, from before setup.exe starts to after it ends. The installer cannot
read the file, so it offers no earlier installation and opens the wizard; it cannot record the
new installation either, and says nothing of it: the typical road into c:\\usr\\zeq ends with
the closing message as usual, the suite installed. The file holds exactly what it held before,
also once it is let go."""
from zeq_faults import FileHolder
from zeq_roads import (BLANK_RECORD, TYPICAL_FOLDER, Road, answer_closing_message, check_closing_box, check_component,
                       check_runtime, host_file, make_full_cd, panel_of, registry_file, registry_record,
                       seed_registry_file)
from zeq_wine import check, run_test

# The last entry is the one an installation into c:\usr\zeq would rewrite (to 06.400).
EARLIER = [registry_record(r"c:\zeq\loja", "06.400", pos=True), BLANK_RECORD,
           registry_record(r"c:\usr\zeq", "06.401", pos=True)]


def earlier_installations_or_wizard(road):
    """"PSETUP" when the main window lists earlier installations, "PSETACT" when the wizard's
    component window waits for the user instead."""
    def find(windows, foreground):
        for w in windows:
            if panel_of(w) == "PSETUP" and any(row.strip() for c in w.controls for row in c.items):
                return "PSETUP"
            if w.handle == foreground and w.enabled and panel_of(w) == "PSETACT":
                return "PSETACT"
        return None
    return road.wait_for("the list or the wizard", find)


def body(wine):
    cd = make_full_cd(wine)
    seed_registry_file(wine, "mf", EARLIER)
    holder = FileHolder(wine, r"c:\zeqexemf\zeqinst.dir")

    road = Road(wine)
    road.start_from_cd(cd)
    shown = earlier_installations_or_wizard(road)
    check(shown == "PSETACT", "the installer listed the earlier installations of a file it cannot have read")
    road.type_folder(road.wizard_to_folder_dialog(), TYPICAL_FOLDER)
    box = road.closing_message()
    check_closing_box(road, box, TYPICAL_FOLDER)
    answer_closing_message(road, box)

    check(registry_file(wine, "mf") == b"".join(EARLIER), f"the held file changed: {registry_file(wine, 'mf')!r}")
    check(registry_file(wine, "rm") is None, "an rm registry file was written")
    check_component(wine, cd, TYPICAL_FOLDER)
    check_runtime(wine, cd)
    check(not host_file(wine, TYPICAL_FOLDER + r"\zeqmark.txt").exists(), "rodez.bat ran for a lower-case folder")
    holder.let_go()
    check(registry_file(wine, "mf") == b"".join(EARLIER), "the file changed once it was let go")


if __name__ == "__main__":
    run_test("fault_registry_held", body, timeout=180, programs=("setup.exe", "wintext.exe", "hold_file.exe"))
