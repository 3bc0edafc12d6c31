#!/usr/bin/env python3
"""An install folder nothing can be written to: f:\\zeq holds the user's files and an earlier
installation's, and the folder is read-only to every program (a read-only binding in place, which
Wine reports as access denied, as Windows does for a folder without the right to write). The
extraction module says that it could not write the first file of the first component archive,
naming the file and the archive. Once the message is answered every window closes and the run
ends. The folder holds exactly what it held before; the new installation is undone whole, so
there is no registry file and no runtime folder either."""
from zeq_faults import (EARLIER_SUITE_FILES, USER_FILES, ReadOnlyFolder, answer_and_check_end, check_kept,
                        extraction_failure, snapshot)
from zeq_kept import check_no_installation_left
from zeq_roads import Road, archive_names, component_archives, host_file, make_full_cd
from zeq_wine import check, run_test


def body(wine):
    cd = make_full_cd(wine)
    first = component_archives("pos", "mf", "0")[0]
    names = archive_names(cd / "portugal" / "mf" / "640" / first)
    with ReadOnlyFolder(wine, "f", "zeq", {**USER_FILES, **EARLIER_SUITE_FILES}) as folder:
        before = snapshot(folder.folder)
        road = Road(wine)
        road.start_from_cd(cd)
        road.type_folder(road.wizard_to_folder_dialog(), folder.windows_path)
        box, text = extraction_failure(road)
        entry = names[0].replace("/", "\\")
        expected = (f"Não foi possível escrever o ficheiro «{entry}» ao extrair o arquivo "
                    f"«D:\\portugal\\mf\\640\\{first}».")
        check(text == expected, f"the message says {text!r}, expected {expected!r}")
        answer_and_check_end(road, box)
        check_kept(before, host_file(wine, folder.windows_path), folder.windows_path)
    check_no_installation_left(wine)


if __name__ == "__main__":
    run_test("fault_unwritable_folder", body, timeout=180)
