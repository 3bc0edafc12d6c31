#!/usr/bin/env python3
"""The installer started from C:\\INST (a copy of setup.exe on the disk) with the CD in drive D:
the CD is found by the drive probe, so every CD path is the drive-relative D:..., and the folder
dialog starts in the start-up folder C:\\INST. Accepted as it is, the folder has an upper-case
drive letter: the installation goes there and "rodez.bat" runs in C:\\INST."""
import shutil

from zeq_roads import Road, batch_road, check_batch_result, make_full_cd
from zeq_wine import check, run_test

FOLDER = r"C:\INST"


def body(wine):
    cd = make_full_cd(wine)
    wine.map_drive("d", cd)
    start = wine.drive_c / "inst"
    start.mkdir()
    shutil.copy2(cd / "autorun" / "bin" / "setup.exe", start / "setup.exe")
    road = Road(wine)
    initial = batch_road(road, cd, None, start=lambda: road.start_in(start))
    check(initial == FOLDER, f"the folder dialog starts at {initial!r}, expected the start-up folder {FOLDER!r}")
    check_batch_result(wine, cd, FOLDER)


if __name__ == "__main__":
    run_test("scenario_started_from_c", body)
