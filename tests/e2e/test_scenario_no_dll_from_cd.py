#!/usr/bin/env python3
"""No library comes from the CD: the typical road runs with Wine's DLL-load trace, with decoys of
libraries Windows loads while the installer runs (uxtheme.dll, msimg32.dll, dwmapi.dll) planted
beside setup.exe in D:\\autorun\\bin. No process of the run may load anything from D: but
setup.exe itself, and setup.exe loads nothing from outside the Windows folder."""
import re
import shutil

from zeq_roads import (TYPICAL_FOLDER, Road, answer_closing_message, cd_parts_dir, check_typical_result,
                       make_full_cd)
from zeq_wine import check, log, run_test

DECOYS = ("uxtheme.dll", "msimg32.dll", "dwmapi.dll")
LOADED = re.compile(r'^([0-9a-f]+):[0-9a-f]+:trace:loaddll:\w+ Loaded L"(.*?)" at [0-9A-Fa-f]+: (\w+)')


def body(wine):
    cd = make_full_cd(wine)
    for decoy in DECOYS:
        shutil.copy2(cd_parts_dir() / "msvbvm50.dll", cd / "autorun" / "bin" / decoy)
    trace = wine.folder / "loaddll.log"
    road = Road(wine)
    road.start_from_cd(cd, stderr_path=trace, extra_env={"WINEDEBUG": "+pid,+loaddll"})
    dialog = road.wizard_to_folder_dialog()
    road.type_folder(dialog, TYPICAL_FOLDER)
    answer_closing_message(road, road.closing_message())
    check_typical_result(wine, cd)

    loads = []
    for line in trace.read_text(errors="replace").splitlines():
        match = LOADED.match(line)
        if match:
            loads.append((match.group(1), match.group(2).replace("\\\\", "\\"), match.group(3)))
    setup = [pid for pid, path, _ in loads if path.lower() == r"d:\autorun\bin\setup.exe"]
    check(len(setup) == 1, f"the trace shows setup.exe loaded {len(setup)} times: is the trace on?")
    # Wine names a library by the file it found even when it maps its own code in its place:
    # "builtin" from D: still means the CD folder was searched before the system folder.
    from_cd = [f"{path} ({kind}, process {pid})" for pid, path, kind in loads
               if path.lower().startswith("d:") and path.lower() != r"d:\autorun\bin\setup.exe"]
    check(from_cd == [], f"libraries loaded from the CD: {from_cd}")
    outside = [path for pid, path, _ in loads if pid == setup[0] and not path.lower().startswith("c:\\windows\\")
               and path.lower() != r"d:\autorun\bin\setup.exe"]
    check(outside == [], f"setup.exe loaded libraries from outside the Windows folder: {outside}")
    log(f"{sum(1 for pid, _, _ in loads if pid == setup[0])} libraries loaded by setup.exe, all from C:\\windows")


if __name__ == "__main__":
    run_test("scenario_no_dll_from_cd", body)
