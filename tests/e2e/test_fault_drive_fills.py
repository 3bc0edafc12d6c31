#!/usr/bin/env python3
"""A drive that fills up in the middle of an archive: E: has room for the data but for only three
more files or folders, so the space check passes and the extraction into e:\\zeq runs out of room
at the second file of the first component archive. The extraction module says the disk filled
up, naming the file and the archive; what it had made (the folders, the first file under its
temporary name) is gone again, so E: holds exactly what it held before. Once the message is
answered every window closes and the run ends. The new installation is undone whole: no
registry file and no runtime folder on C: either."""
from zeq_faults import SmallDrive, USER_FILES, answer_and_check_end, check_kept, extraction_failure, snapshot, write_files
from zeq_kept import check_no_installation_left
from zeq_roads import Road, archive_names, component_archives, make_full_cd
from zeq_wine import check, run_test

FOLDER = r"e:\zeq"
# The drive's root and what the user keeps there: dados, dados\clientes.dat and notas.txt.
INODES_USED = 4
# e:\zeq, e:\zeq\programas and the temporary of the first file; the second file finds no room.
INODES_FREE = 3


def body(wine):
    cd = make_full_cd(wine)
    first = component_archives("pos", "mf", "0")[0]
    names = archive_names(cd / "portugal" / "mf" / "640" / first)
    check(names[:2] == ["programas/pos640_1.in@.txt", "programas/rodez.cfg"], f"{first} holds {names}")
    with SmallDrive(wine, "e", "3m", inodes=INODES_USED + INODES_FREE) as drive:
        write_files(drive.point, USER_FILES)
        check(drive.free_inodes() == INODES_FREE, f"E: has room for {drive.free_inodes()} more files")
        before = snapshot(drive.point)

        road = Road(wine)
        road.start_from_cd(cd)
        road.type_folder(road.wizard_to_folder_dialog(), FOLDER)
        box, text = extraction_failure(road)
        expected = ("Espaço insuficiente no disco: o disco encheu ao extrair «programas\\rodez.cfg» do arquivo "
                    f"«D:\\portugal\\mf\\640\\{first}».")
        check(text == expected, f"the message says {text!r}, expected {expected!r}")
        answer_and_check_end(road, box)
        check_kept(before, drive.point, "drive E:")
        check(drive.free_inodes() == INODES_FREE, "the extraction left files or folders on E:")

    check_no_installation_left(wine)


if __name__ == "__main__":
    run_test("fault_drive_fills", body, timeout=180)
