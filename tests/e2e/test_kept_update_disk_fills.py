#!/usr/bin/env python3
"""The disk filling during an update: release 1 is installed in e:\\zeq, on a drive of 24 MiB of
our own, and the shop's files fill that drive up to the room that the first four component
archives of release 2 take and half of what the fifth (4 MiB larger) needs. The files kept aside
stay on the drive until the update completes, so the fifth archive does not fit: the extraction
module says so and that the earlier installation was kept as it was. The drive, the runtime folder
and the registry files are byte for byte what they were."""
import zipfile

from zeq_faults import SmallDrive, USER_FILES, answer_and_check_end, check_kept, snapshot, write_files
from zeq_kept import KEPT_NOTE, check_same_digest, digest, failure_text, newer_cd, start_update
from zeq_roads import Road, check_typical_result, component_archives, make_full_cd, typical_road
from zeq_wine import check, run_test

FOLDER = r"e:\zeq"
FIFTH = "pos06400.i1@"


def room_needed(archive):
    """What the module asks of the drive for an archive: each file in whole 4 KiB clusters."""
    with zipfile.ZipFile(archive) as zip_file:
        return sum(-(-info.file_size // 4096) * 4096 for info in zip_file.infolist() if not info.is_dir())


def body(wine):
    earlier = make_full_cd(wine, wine.folder / "cd-release-1")
    cd = newer_cd(wine, grow={FIFTH: 4 * 1024 * 1024})
    edition = cd / "portugal" / "mf" / "640"
    archives = component_archives("pos", "mf", "0")
    first_four = sum(room_needed(edition / name) for name in archives[:4])
    fifth = room_needed(edition / FIFTH)
    with SmallDrive(wine, "e", "24m") as drive:
        write_files(drive.point, USER_FILES)
        typical_road(Road(wine), earlier, folder=FOLDER)
        check_typical_result(wine, earlier, FOLDER)
        drive.fill_to((first_four + fifth // 2) // 4096 * 4096)
        before = digest(wine, FOLDER)
        before_drive = snapshot(drive.point)

        road = Road(wine)
        dialog = start_update(road, cd, FOLDER)
        road.key(dialog, "Return")
        box, text = failure_text(road, KEPT_NOTE)
        check(text.startswith(f"Espaço insuficiente no disco para extrair o arquivo «D:\\portugal\\mf\\640\\{FIFTH}»"),
              f"the message says {text!r}")
        answer_and_check_end(road, box)
        check_same_digest(before, digest(wine, FOLDER), "the earlier installation")
        check_kept(before_drive, drive.point, "drive E:")


if __name__ == "__main__":
    run_test("kept_update_disk_fills", body, timeout=280)
