#!/usr/bin/env python3
"""A full drive: E: is a file system of 3 MiB that the user's own files fill up to the last 8 KiB.
The installation into e:\\zeq gets as far as the component archives; the extraction module says
that the first of them does not fit, with the room it needs and the room there is, before it
writes anything. Once the message is answered every window closes and the run ends. E: holds
exactly what it held before (no e:\\zeq either); the new installation is undone whole, so there
is no registry file and no runtime folder on C: either."""
import zipfile

from zeq_faults import SmallDrive, USER_FILES, answer_and_check_end, check_kept, extraction_failure, snapshot, write_files
from zeq_kept import check_no_installation_left
from zeq_roads import Road, component_archives, make_full_cd
from zeq_wine import check, run_test

FOLDER = r"e:\zeq"
FREE = 8 * 1024


def room_needed(archive):
    """What the module asks of the drive for an archive: each file in whole 4 KiB clusters."""
    with zipfile.ZipFile(archive) as zip_file:
        return sum(-(-info.file_size // 4096) * 4096 for info in zip_file.infolist() if not info.is_dir())


def body(wine):
    cd = make_full_cd(wine)
    first = component_archives("pos", "mf", "0")[0]
    needed = room_needed(cd / "portugal" / "mf" / "640" / first)
    check(needed > FREE, f"{first} needs only {needed} bytes")
    with SmallDrive(wine, "e", "3m") as drive:
        write_files(drive.point, USER_FILES)
        drive.fill_to(FREE)
        before = snapshot(drive.point)

        road = Road(wine)
        road.start_from_cd(cd)
        road.type_folder(road.wizard_to_folder_dialog(), FOLDER)
        box, text = extraction_failure(road)
        expected = (f"Espaço insuficiente no disco para extrair o arquivo «D:\\portugal\\mf\\640\\{first}»: "
                    f"são necessários {needed // 1024} KB e há apenas {FREE // 1024} KB livres.")
        check(text == expected, f"the message says {text!r}, expected {expected!r}")
        answer_and_check_end(road, box)
        check_kept(before, drive.point, "drive E:")

    check_no_installation_left(wine)


if __name__ == "__main__":
    run_test("fault_full_drive", body, timeout=180)
