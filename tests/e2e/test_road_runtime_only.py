#!/usr/bin/env python3
"""Runtime only: Alt+R in the component window, Alt+M in the runtime window. The runtime folder,
the controls and the runtime archives are installed without a folder dialog and without a
registry entry; the component window comes back, and F3 there ends the run."""
from zeq_roads import (FOLDER_TITLE, TYPICAL_FOLDER, Road, check_runtime, host_file, make_full_cd,
                       registry_file)
from zeq_wine import check, run_test


def body(wine):
    cd = make_full_cd(wine)
    road = Road(wine)
    road.start_from_cd(cd)
    road.choose("PSETACT", "ICON-RUN", "alt+r", by_click=False)
    road.choose("PSETRUN", "ICON-MF", "alt+m", by_click=False)
    # The wizard starts over once the runtime is in place.
    again = road.wait_panel("PSETACT", timeout=150, forbid=(FOLDER_TITLE,))
    check_runtime(wine, cd)
    check(registry_file(wine, "mf") is None and registry_file(wine, "rm") is None,
          "a runtime-only installation wrote a registry file")
    check(not host_file(wine, TYPICAL_FOLDER).exists(), "a runtime-only installation made c:\\usr\\zeq")
    check(not host_file(wine, r"c:\zeqexerm").exists(), "the other runtime's folder was made")
    road.key(again, "F3")
    road.wait_end(60)


if __name__ == "__main__":
    run_test("road_runtime_only", body)
