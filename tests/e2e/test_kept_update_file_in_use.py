#!/usr/bin/env python3
"""A file in use given up during an update: release 1 is installed in c:\\usr\\zeq, and another
program holds, sharing nothing, a file of it that the fifth component archive of release 2
brings again. The update extracts the runtime and the first four archives over the earlier
installation; at the fifth the extraction module asks about the file in use, the user cancels,
and the module says the file is in use and that the earlier installation was kept as it was. The
install folder, the runtime folder and the registry files are byte for byte what they were, the
held file included, also once it is let go."""
from zeq_faults import FileHolder, answer_and_check_end
from zeq_kept import (KEPT_NOTE, check_same_digest, digest, earlier_installation, failure_text, newer_cd, start_update,
                      wait_question)
from zeq_roads import Road, archive_names, message_text
from zeq_wine import check, run_test

FIFTH = r"portugal\mf\640\pos06400.i1@"


def body(wine):
    cd1 = earlier_installation(wine)
    held = archive_names(cd1 / FIFTH.replace("\\", "/"))[0].replace("/", "\\")
    before = digest(wine)
    cd = newer_cd(wine)
    holder = FileHolder(wine, "c:\\usr\\zeq\\" + held)
    road = Road(wine)
    dialog = start_update(road, cd)
    road.key(dialog, "Return")
    question = wait_question(road)
    road.screenshot("file in use", question)
    check(message_text(question).startswith(f"O ficheiro «c:\\usr\\zeq\\{held}» está a ser usado por outro programa"),
          f"the question says {message_text(question)!r}")
    road.key(question, "Escape")
    box, text = failure_text(road, KEPT_NOTE)
    check(text.startswith(f"O ficheiro «{held}» está a ser usado por outro programa"), f"the message says {text!r}")
    answer_and_check_end(road, box)
    check_same_digest(before, digest(wine), "the earlier installation, the file still held")
    holder.let_go()
    check_same_digest(before, digest(wine), "the earlier installation")


if __name__ == "__main__":
    run_test("kept_update_file_in_use", body, timeout=280, programs=("setup.exe", "wintext.exe", "hold_file.exe"))
