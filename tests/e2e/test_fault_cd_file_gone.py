#!/usr/bin/env python3
"""A file of the CD that is gone in the middle of a run: while the folder dialog is up, the fifth
component archive (pos06400.i1@ of Portugal, MfCobol) disappears from the CD. The installation
into c:\\usr\\zeq, which already holds the user's files and an earlier copy of some of the suite's,
extracts the first four archives; then the extraction module says that the fifth was not found,
naming it, and that nothing of the installation is left. Once the message is answered every window
closes and the run ends. The new installation is undone whole: the folder holds the user's files
and the earlier copies as they were, the first four archives' files are gone again, and there is
no runtime folder and no registry file."""
from zeq_faults import EARLIER_SUITE_FILES, USER_FILES, answer_and_check_end, extraction_failure, write_files
from zeq_kept import check_nothing_left, digest
from zeq_roads import TYPICAL_FOLDER, Road, archive_entries, component_archives, host_file, make_full_cd
from zeq_wine import check, log, remove_from_cd, run_test

GONE = 4  # the fifth archive: the first four are extracted before it is missed


def body(wine):
    cd = make_full_cd(wine)
    edition = cd / "portugal" / "mf" / "640"
    archives = component_archives("pos", "mf", "0")
    target = host_file(wine, TYPICAL_FOLDER)
    write_files(target, {**USER_FILES, **EARLIER_SUITE_FILES})
    expected = dict(USER_FILES)
    for archive in archives[:GONE]:
        expected.update(archive_entries(edition / archive))
    check(set(EARLIER_SUITE_FILES) <= set(expected), "the earlier copies are not files the first archives bring")
    before = digest(wine)

    road = Road(wine)
    road.start_from_cd(cd)
    dialog = road.wizard_to_folder_dialog()
    remove_from_cd(edition / archives[GONE])
    log(f"{archives[GONE]} removed from the CD")
    road.type_folder(dialog, TYPICAL_FOLDER)
    box, text = extraction_failure(road)
    said = f"O arquivo «D:\\portugal\\mf\\640\\{archives[GONE]}» não foi encontrado."
    check(text == said, f"the message says {text!r}, expected {said!r}")
    answer_and_check_end(road, box)

    check_nothing_left(wine, before)


if __name__ == "__main__":
    run_test("fault_cd_file_gone", body, timeout=180)
