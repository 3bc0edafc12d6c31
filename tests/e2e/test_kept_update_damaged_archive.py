#!/usr/bin/env python3
"""An update from a newer CD whose fifth component archive is damaged: release 1 is installed in
c:\\usr\\zeq (with the shop's own files beside it), then the update from the CD of release 2,
whose archives all bring other bytes, is taken from the main window's list. The runtime archives
and the first four component archives are extracted over the earlier installation; the fifth is
damaged, and the extraction module says so and that the earlier installation was kept as it was.
Once the message is answered the run ends, and the install folder, the runtime folder and the
registry files are byte for byte what they were before the update."""
from zeq_faults import answer_and_check_end
from zeq_kept import KEPT_NOTE, check_same_digest, digest, earlier_installation, failure_text, newer_cd, start_update
from zeq_roads import Road
from zeq_wine import check, run_test

FIFTH = r"portugal\mf\640\pos06400.i1@"


def body(wine):
    earlier_installation(wine)
    before = digest(wine)
    cd = newer_cd(wine, damage=FIFTH)
    road = Road(wine)
    dialog = start_update(road, cd)
    road.key(dialog, "Return")
    box, text = failure_text(road, KEPT_NOTE)
    check(f"O arquivo «D:\\{FIFTH}» está danificado" in text, f"the message says {text!r}")
    answer_and_check_end(road, box)
    check_same_digest(before, digest(wine), "the earlier installation")


if __name__ == "__main__":
    run_test("kept_update_damaged_archive", body, timeout=280)
