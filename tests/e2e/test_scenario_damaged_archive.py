#!/usr/bin/env python3
"""A damaged archive on the CD (zeq640_2.in@ of Portugal, MfCobol): the extraction module names
it in its message; once the message is answered, every window of the installer closes and the
run ends, with no closing message and no configuration batch. What came before stays: the
registry entry (recorded before the component archives) and the first archive's files; nothing
of the damaged archive or of the archives after it is on the disk."""
from zeq_roads import (CLOSING_TITLE, ERROR_TITLE, MAIN_TITLE, TYPICAL_FOLDER, Road, archive_entries, archive_names,
                       check_registry_line, check_runtime, check_same_bytes, component_archives, host_file,
                       make_full_cd, message_text, registry_record)
from zeq_wine import check, run_test

DAMAGED = r"portugal\mf\640\zeq640_2.in@"


def body(wine):
    cd = make_full_cd(wine, damage=DAMAGED)
    road = Road(wine)
    road.start_from_cd(cd)
    dialog = road.wizard_to_folder_dialog()
    road.type_folder(dialog, TYPICAL_FOLDER)
    box = road.watch_progress(ERROR_TITLE, forbid=(CLOSING_TITLE,))
    road.screenshot("damaged archive", box)
    text = message_text(box)
    check(f"O arquivo «D:\\{DAMAGED}» está danificado" in text, f"the message says {text!r}")
    check(text.endswith("A instalação não pode continuar."), f"the message ends {text[-60:]!r}")
    road.key(box, "Return")
    road.wait_end(60)
    check(not wine.x_windows(MAIN_TITLE) and not wine.x_windows(ERROR_TITLE),
          "windows of the installer are still on screen after the run")
    road.screenshot("after the run")

    check_registry_line(wine, "mf", registry_record(TYPICAL_FOLDER))
    check_runtime(wine, cd, support=False)
    source = cd / "portugal" / "mf" / "640"
    archives = component_archives("pos", "mf", "0")
    target = host_file(wine, TYPICAL_FOLDER)
    for name, data in archive_entries(source / archives[0]).items():
        check_same_bytes(target.joinpath(*name.split("/")), data, f"{name} of {archives[0]}")
    first = set(archive_entries(source / archives[0]))
    for archive in archives[1:]:
        for name in archive_names(source / archive):
            if name not in first:
                check(not target.joinpath(*name.split("/")).exists(), f"{name} of {archive} is on the disk")
    left = sorted(str(p.relative_to(target)) for p in target.rglob("*") if p.is_file())
    check(left == sorted(first), f"c:\\usr\\zeq holds more than the first archive's files: {left}")
    check(not (target / "zeqmark.txt").exists() and not (target / "ZEQROT.TXT").exists(),
          "the installation went on after the damaged archive")


if __name__ == "__main__":
    run_test("scenario_damaged_archive", body)
