#!/usr/bin/env python3
"""setup.exe killed during the extraction of a large archive, and started again: release 1 is
installed in c:\\usr\\zeq; the update from release 2, whose fifth component archive holds a file
of 120 MiB, is killed while that file is being written, after the runtime and four archives were
extracted over the earlier installation. The journal (c:\\windows\\zeqinst\\zeqinst.jnl) is on
the disk; 37 zero bytes are put behind its last record (what a file system can show of an
append that never reached the disk), a torn tail that is cut. Started again, the installer puts
the earlier installation back before its first window and says so in a message box (a second
setup.exe started while that message waits says that an installation is running and ends,
changing nothing); then its main window lists the installation as before, and F3 ends the run. The install folder, the
runtime folder and the registry files are byte for byte what they were, and the journal is
gone."""
import time

from zeq_kept import (JOURNAL, check_same_digest, digest, earlier_installation, kill_setup, newer_cd,
                      recovered_and_left, start_update)
from zeq_roads import Road, archive_names, host_file
from zeq_wine import TestFailure, check, log, run_test

FIFTH = r"portugal\mf\640\pos06400.i1@"
LARGE = 120 * 1024 * 1024


def wait_large_temporary(road, folder, timeout=150):
    """Until a temporary of the extraction in `folder` holds more than 8 MiB."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for path in folder.glob("~zeq*.tmp"):
            try:
                if path.stat().st_size > 8 * 1024 * 1024:
                    return path
            except FileNotFoundError:
                continue
        check(road.process.poll() is None, "setup.exe ended before the large file was being written")
        time.sleep(0.02)
    raise TestFailure("the large file of the fifth archive was never being written")


def body(wine):
    earlier_installation(wine)
    before = digest(wine)
    cd = newer_cd(wine, grow={"pos06400.i1@": LARGE})
    large = archive_names(cd / FIFTH.replace("\\", "/"))[0]
    folder = host_file(wine, "c:\\usr\\zeq\\" + large.rsplit("/", 1)[0].replace("/", "\\") if "/" in large
                       else "c:\\usr\\zeq")
    road = Road(wine)
    dialog = start_update(road, cd)
    road.key(dialog, "Return")
    temporary = wait_large_temporary(road, folder)
    kill_setup(road)
    log(f"killed while {temporary.name} held {temporary.stat().st_size if temporary.exists() else 0} bytes")
    check(host_file(wine, JOURNAL).is_file(), "the killed run left no journal")
    check(digest(wine) != before, "the killed run had changed nothing yet")
    with open(host_file(wine, JOURNAL), "ab") as journal:
        journal.write(bytes(37))

    recovered_and_left(wine, cd, second=True)
    check_same_digest(before, digest(wine), "the earlier installation")


if __name__ == "__main__":
    run_test("kept_killed_and_started_again", body, timeout=290)
