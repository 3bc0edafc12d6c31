#!/usr/bin/env python3
"""A read-only install folder: every file in c:\\usr\\zeq has the read-only attribute, the user's
own and an earlier installation's copies of the suite's files and documents, and the folders are
given it too (Wine keeps it on files only; on Windows the attribute of a folder keeps no file out
of it either). The typical road ends with the closing message and no other message. The archives'
files replace the read-only copies whole and are not read-only; the documents, copied over
read-only files, are the CD's, whole, and no longer read-only (copies replace a target whatever
its attributes, as Explorer's do); the user's files stay as they were, read-only."""
from zeq_faults import EARLIER_SUITE_FILES, USER_FILES, attributes, check_files, set_read_only, write_files
from zeq_roads import (TYPICAL_FOLDER, Road, answer_closing_message, archive_entries, check_closing_box,
                       check_registry_line, check_runtime, component_archives, host_file, make_full_cd,
                       registry_record)
from zeq_wine import check, log, run_test

EARLIER_DOCUMENTS = {
    "ZEQROT.TXT": b"Roteiro da versao 6.39\r\n",
    "pos06400.doc": b"documento antigo\r\n",
}


def windows_name(name):
    return TYPICAL_FOLDER + "\\" + name.replace("/", "\\")


def body(wine):
    cd = make_full_cd(wine)
    edition = cd / "portugal" / "mf" / "640"
    target = host_file(wine, TYPICAL_FOLDER)
    earlier = {**USER_FILES, **EARLIER_SUITE_FILES, **EARLIER_DOCUMENTS}
    write_files(target, earlier)
    folders = sorted({name.rsplit("/", 1)[0] for name in earlier if "/" in name})
    set_read_only(wine, TYPICAL_FOLDER, *(windows_name(f) for f in folders), *(windows_name(n) for n in earlier))
    shown = attributes(wine, *(windows_name(n) for n in earlier))
    check(all("R" in letters for letters in shown.values()), f"not every file got the read-only attribute: {shown}")

    road = Road(wine)
    road.start_from_cd(cd)
    road.type_folder(road.wizard_to_folder_dialog(), TYPICAL_FOLDER)
    box = road.closing_message()
    check_closing_box(road, box, TYPICAL_FOLDER)
    answer_closing_message(road, box)

    brought = {}
    for archive in component_archives("pos", "mf", "0"):
        brought.update(archive_entries(edition / archive))
    check_files(target, brought, "the archives' files in c:\\usr\\zeq")
    check_files(target, USER_FILES, "the user's files in c:\\usr\\zeq")
    shown = attributes(wine, *(windows_name(n) for n in (*USER_FILES, *EARLIER_DOCUMENTS, *EARLIER_SUITE_FILES)))
    check(all("R" in shown[windows_name(n)] for n in USER_FILES), f"the user's files lost their read-only attribute: {shown}")
    check(not any("R" in shown[windows_name(n)] for n in EARLIER_SUITE_FILES),
          f"the archives' files that replaced read-only copies are read-only: {shown}")
    for name, old in EARLIER_DOCUMENTS.items():
        data = (target / name).read_bytes()
        new = (edition / name).read_bytes()
        check(data in (old, new), f"{name} is neither the earlier file nor the CD's: {data!r}")
        log(f"{name}: {'the CD' if data == new else 'the earlier'}'s, attributes {shown[windows_name(name)]!r}")
        check(data == new, f"{name} over a read-only file is still the earlier one")
        check("R" not in shown[windows_name(name)], f"{name} is still read-only: {shown[windows_name(name)]!r}")
    check((target / "emp06400.doc").read_bytes() == (edition / "emp06400.doc").read_bytes(), "emp06400.doc differs")
    check_registry_line(wine, "mf", registry_record(TYPICAL_FOLDER))
    check_runtime(wine, cd)


if __name__ == "__main__":
    run_test("fault_read_only_files", body, timeout=180)
