#!/usr/bin/env python3
"""An update from a newer CD, as a shop gets it: the typical road from the pressed sample CD into
c:\\usr\\zeq (every file of a CD is read-only), then the same installation taken over from the
versions list (F2, the folder dialog confirmed as it starts) with a later pressing of 6.40 in the
drive. No copy from the first CD is read-only; after the update every file the installer copied
or extracted is the newer CD's: ZEQROT.TXT and both documents, unzip.exe, msvbvm50.dll, the
ZEQEXE copies of both controls, the toolkit libraries under both names and every file of the
archives. The system folder's controls, copied only when absent, stay the first CD's. The
registry file still holds the one entry."""
from zeq_faults import attributes
from zeq_roads import (TYPICAL_FOLDER, Road, answer_closing_message, archive_entries, check_closing_box,
                       check_component, check_registry_line, check_same_bytes, check_typical_result, host_file,
                       list_row, list_rows, make_full_cd, registry_record, runtime_archives, typical_road)
from zeq_wine import check, log, run_test

RUNTIME = r"C:\zeqexemf"
ZEQEXE = r"C:\ZEQEXEmf"
SYSTEM = r"C:\windows\system32"
DOCUMENTS = ("ZEQROT.TXT", "pos06400.doc", "emp06400.doc")
LIBRARIES = ("IMA32", "TVW32", "OCX32")


def copies_from_cd(cd):
    """Windows path of each copy the installer takes from the CD (or from what it extracted from
    it) to the bytes it must hold."""
    bin_folder = cd / "autorun" / "bin"
    edition = cd / "portugal" / "mf" / "640"
    libraries = archive_entries(cd / "runtimes" / "zeqexemf.co@")
    copies = {
        f"{RUNTIME}\\msvbvm50.dll": (bin_folder / "msvbvm50.dll").read_bytes(),
        f"{RUNTIME}\\unzip.exe": (cd / "utils" / "unzip.exe").read_bytes(),
        f"{ZEQEXE}\\comdlg32.ocx": (bin_folder / "comdlg32.ocx").read_bytes(),
        f"{ZEQEXE}\\mvzipunz.ocx": (bin_folder / "mvzipunz.ocx").read_bytes(),
    }
    for name in LIBRARIES:
        copies[f"{RUNTIME}\\HJX{name}.DLL"] = libraries[f"zeqexemf/SP2{name}.DLL"]
    for name in DOCUMENTS:
        copies[f"{TYPICAL_FOLDER}\\{name}"] = (edition / name).read_bytes()
    return copies


def check_copies(wine, cd, what):
    copies = copies_from_cd(cd)
    for path, data in copies.items():
        check_same_bytes(host_file(wine, path), data, f"{what}: {path}")
    shown = attributes(wine, *copies)
    read_only = sorted(path for path, letters in shown.items() if "R" in letters)
    check(not read_only, f"{what}: copies from the CD kept its read-only attribute: {read_only}")


def body(wine):
    first = make_full_cd(wine)
    newer = make_full_cd(wine, wine.folder / "cd-newer", newer=True)
    old, new = copies_from_cd(first), copies_from_cd(newer)
    same = sorted(path for path in old if old[path] == new[path])
    check(not same, f"the newer CD brings the same {same}")
    typical_road(Road(wine), first)
    check_typical_result(wine, first)
    check_copies(wine, first, "after the first installation")
    on_cd = attributes(wine, r"D:\autorun\bin\msvbvm50.dll", r"D:\portugal\mf\640\ZEQROT.TXT")
    check(all("R" in letters for letters in on_cd.values()), f"the CD's files are not read-only: {on_cd}")

    road = Road(wine)
    road.start_from_cd(newer)
    window = road.wait_panel("PSETUP")
    rows, _ = list_rows(wine, window)
    # Row 1 is the highest version, then every installation.
    expected = [list_row(TYPICAL_FOLDER, "mf", "06.400", pos=True).rstrip()] * 2
    check(rows == expected, f"the list shows {rows}, expected {expected}")
    road.key(window, "F2")
    dialog = road.wait_folder_dialog()
    check(road.folder_in_dialog(dialog) == TYPICAL_FOLDER, f"the folder dialog starts at {road.folder_in_dialog(dialog)!r}")
    road.key(dialog, "Return")
    box = road.closing_message()
    check_closing_box(road, box, TYPICAL_FOLDER)
    answer_closing_message(road, box)

    check_copies(wine, newer, "after the update from the newer CD")
    check_component(wine, newer, TYPICAL_FOLDER)
    for archive in runtime_archives("mf"):
        for name, data in archive_entries(newer / "runtimes" / archive).items():
            check_same_bytes(host_file(wine, "c:\\" + name.replace("/", "\\")), data, f"{archive} in c:\\")
    for control in ("comdlg32.ocx", "mvzipunz.ocx"):
        check_same_bytes(host_file(wine, f"{SYSTEM}\\{control}"), (first / "autorun" / "bin" / control).read_bytes(),
                         f"{control} in the system folder, copied only when absent")
    check_registry_line(wine, "mf", registry_record(TYPICAL_FOLDER))
    log("every copy and every extracted file is the newer CD's; the system folder's controls the first CD's")


if __name__ == "__main__":
    run_test("update_newer_cd", body, timeout=240)
