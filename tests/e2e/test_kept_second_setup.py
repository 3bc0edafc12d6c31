#!/usr/bin/env python3
"""A second setup.exe while an update runs: release 1 is installed in c:\\usr\\zeq; the update
from release 2 (whose fifth component archive holds a file of 120 MiB) is at its main window,
then at its folder dialog, then writing that file, and each time setup.exe is started again from
the same CD, as a user does when the first seems stuck (during a recovery message:
test_kept_killed_and_started_again). The second says that an installation is
already running ("Instalação em Curso") before anything else and ends: while the first waits
for the user, the disk (the install folder, the runtime folder, the registry files, the
installer's own folder with the journal) is byte for byte as before it. The first then ends as a
run alone does: every file of the runtime and of the component is release 2's, nothing is left
aside and the journal is gone."""
from test_kept_killed_and_started_again import FIFTH, LARGE, wait_large_temporary
from zeq_kept import JOURNAL, check_same_digest, digest, earlier_installation, newer_cd, own_files, second_setup
from zeq_roads import (TYPICAL_FOLDER, Road, answer_closing_message, archive_entries, archive_names,
                       check_closing_box, check_component, check_same_bytes, host_file, runtime_archives)
from zeq_wine import check, run_test


def body(wine):
    earlier_installation(wine)
    cd = newer_cd(wine, grow={"pos06400.i1@": LARGE})
    first = Road(wine)
    first.start_from_cd(cd)
    window = first.wait_panel("PSETUP")
    before, journal = digest(wine), own_files(wine)
    second_setup(wine, first, cd, "the main window")
    check_same_digest(before, digest(wine), "the disk while the first waits at its main window")
    check(own_files(wine) == journal, "the second changed the installer's own folder")

    first.key(window, "F2")
    dialog = first.wait_folder_dialog()
    before, journal = digest(wine), own_files(wine)
    check("zeqinst.jnl" in journal, "the first has no journal at its folder dialog")
    second_setup(wine, first, cd, "the folder dialog")
    check_same_digest(before, digest(wine), "the disk while the first waits at its folder dialog")
    check(own_files(wine) == journal, "the second changed the journal of the first")

    first.key(dialog, "Return")
    large = archive_names(cd / FIFTH.replace("\\", "/"))[0]
    wait_large_temporary(first, host_file(wine, TYPICAL_FOLDER + "\\" + large.rsplit("/", 1)[0].replace("/", "\\")))
    second_setup(wine, first, cd, "the extraction", read_text=False)

    box = first.closing_message(timeout=300)
    check_closing_box(first, box, TYPICAL_FOLDER)
    answer_closing_message(first, box)
    check_component(wine, cd, TYPICAL_FOLDER)
    for archive in runtime_archives("mf"):
        for name, data in archive_entries(cd / "runtimes" / archive).items():
            check_same_bytes(host_file(wine, "c:\\" + name.replace("/", "\\")), data, f"{archive} in c:\\")
    left = [p.name for folder in (TYPICAL_FOLDER, r"c:\zeqexemf") for p in host_file(wine, folder).rglob("*.~zq*")]
    check(not left, f"files kept aside are left: {left}")
    check(not host_file(wine, JOURNAL).exists(), "the update left its journal")


if __name__ == "__main__":
    run_test("kept_second_setup", body, timeout=290)
