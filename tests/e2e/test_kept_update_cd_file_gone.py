#!/usr/bin/env python3
"""A file of the CD gone during an update: release 1 is installed in c:\\usr\\zeq, and while the
folder dialog of the update from release 2 is up, the fifth component archive disappears from
the CD. The first four are extracted over the earlier installation; the extraction module then
says that the fifth was not found and that the earlier installation was kept as it was. The
install folder, the runtime folder and the registry files are byte for byte what they were."""
from zeq_faults import answer_and_check_end
from zeq_kept import KEPT_NOTE, check_same_digest, digest, earlier_installation, failure_text, newer_cd, start_update
from zeq_roads import Road
from zeq_wine import check, log, remove_from_cd, run_test

FIFTH = r"portugal\mf\640\pos06400.i1@"


def body(wine):
    earlier_installation(wine)
    before = digest(wine)
    cd = newer_cd(wine)
    road = Road(wine)
    dialog = start_update(road, cd)
    remove_from_cd(cd / FIFTH.replace("\\", "/"))
    log(f"{FIFTH} removed from the CD")
    road.key(dialog, "Return")
    box, text = failure_text(road, KEPT_NOTE)
    said = f"O arquivo «D:\\{FIFTH}» não foi encontrado."
    check(text == said, f"the message says {text!r}, expected {said!r}")
    answer_and_check_end(road, box)
    check_same_digest(before, digest(wine), "the earlier installation")


if __name__ == "__main__":
    run_test("kept_update_cd_file_gone", body, timeout=280)
