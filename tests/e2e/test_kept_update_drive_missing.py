#!/usr/bin/env python3
"""The install drive missing at the next start: release 1 is installed in e:\\zeq (a folder of
the host mapped as E:), the update from release 2, whose fifth component archive holds a file of
120 MiB, is killed while that file is being written, after the runtime on C: and four archives on
E: were replaced. E: is then taken away, and the next start says that the last installation was
interrupted and that a file on E: cannot be reached, that nothing was put back and to connect
the drive and start again; it moves nothing (the runtime folder and the registry files on C:
and the journal stay as the killed run left them) and ends. With E: given back, the start after
it puts the earlier installation back, on both drives, byte for byte, and removes the journal."""
from pathlib import Path

from test_kept_killed_and_started_again import FIFTH, LARGE, wait_large_temporary
from zeq_kept import (JOURNAL, RECOVERY_TITLE, check_same_digest, digest, earlier_installation, kill_setup, newer_cd,
                      recovered_and_left, start_update)
from zeq_roads import Road, archive_names, host_file, message_text
from zeq_wine import check, log, run_test

FOLDER = r"e:\zeq"
UNREACHABLE = ("não está acessível: nada foi reposto. Ligue o disco ou a pasta em falta e volte a iniciar a "
               "instalação.")


def body(wine):
    drive = wine.folder / "drive-e"
    drive.mkdir()
    wine.map_drive("e", drive)
    earlier_installation(wine, FOLDER)
    before = digest(wine, FOLDER)
    cd = newer_cd(wine, grow={"pos06400.i1@": LARGE})
    large = archive_names(cd / FIFTH.replace("\\", "/"))[0]
    road = Road(wine)
    dialog = start_update(road, cd, FOLDER)
    road.key(dialog, "Return")
    wait_large_temporary(road, host_file(wine, FOLDER + "\\" + large.rsplit("/", 1)[0].replace("/", "\\")))
    kill_setup(road)
    check(host_file(wine, JOURNAL).is_file(), "the killed run left no journal")
    journal = host_file(wine, JOURNAL).read_bytes()

    (wine.prefix / "dosdevices" / "e:").unlink()
    log("drive E: taken away")
    on_c = digest(wine, FOLDER)
    missing = Road(wine)
    missing.start_in(Path(cd) / "autorun" / "bin", first_title=RECOVERY_TITLE)
    box = missing.wait_titled(RECOVERY_TITLE, shot="drive missing")
    text = message_text(box)
    check(text.startswith("A última instalação foi interrompida e «e:\\zeq\\") and text.endswith(UNREACHABLE),
          f"with E: away the start says {text!r}")
    missing.key(box, "Return")
    missing.wait_end(60)
    check(host_file(wine, JOURNAL).read_bytes() == journal, "the journal changed while E: was away")
    check_same_digest(on_c, digest(wine, FOLDER), "C: while E: was away")

    wine.map_drive("e", drive)
    log("drive E: given back")
    recovered_and_left(wine, cd)
    check_same_digest(before, digest(wine, FOLDER), "the earlier installation on E: and C:")


if __name__ == "__main__":
    run_test("kept_update_drive_missing", body, timeout=290)
