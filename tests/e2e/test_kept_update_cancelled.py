#!/usr/bin/env python3
"""An update cancelled at its folder dialog: release 1 is installed in c:\\usr\\zeq, the update
from release 2 has replaced the runtime (the runtime folder's library, the ZEQEXE copies of the
controls, the runtime archives) when the folder dialog comes; Escape and "Yes" to "Pretende
cancelar a Instalação?" undo all of it, as a failure would, and the run ends. The install folder,
the runtime folder and both registry files are byte for byte what they were, and no journal is
left."""
from zeq_kept import JOURNAL, check_same_digest, digest, earlier_installation, newer_cd, start_update
from zeq_roads import CANCEL_TITLE, Road, host_file, message_text
from zeq_wine import check, run_test


def body(wine):
    earlier_installation(wine)
    before = digest(wine)
    cd = newer_cd(wine)
    road = Road(wine)
    dialog = start_update(road, cd)
    check(digest(wine) != before, "the update had changed nothing before its folder dialog")
    road.key(dialog, "Escape")
    box = road.wait_titled(CANCEL_TITLE, shot="cancel question")
    check(message_text(box) == "Pretende cancelar a Instalação?", f"the question says {message_text(box)!r}")
    road.answer_box(box, "Yes")
    road.wait_end(60)
    check(not host_file(wine, JOURNAL).exists(), "the cancelled update left its journal")
    check_same_digest(before, digest(wine), "the earlier installation after a cancelled update")


if __name__ == "__main__":
    run_test("kept_update_cancelled", body, timeout=240)
