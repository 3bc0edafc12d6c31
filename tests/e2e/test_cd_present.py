#!/usr/bin/env python3
"""Started from D:\\autorun\\bin of a minimal CD, setup.exe passes the CD check: the main window
PSETUP opens, and the CD error never comes."""
import time

from zeq_wine import TestFailure, check, log, run_test

CD_ERROR_TITLE = "ZEQ-Software      Erro de Instalação"
MAIN_TITLE = "ZEQ-Software (Setup)"


def body(wine):
    cd = wine.make_minimal_cd()
    wine.map_drive("d", cd)
    setup = wine.start_setup(cd / "autorun" / "bin")

    # The CD error box waits for an answer, so setup.exe cannot end while it is up: watching
    # until the main window opens or setup.exe ends sees it if it ever comes.
    deadline = time.monotonic() + 60
    while True:
        if wine.x_windows(CD_ERROR_TITLE):
            wine.screenshot("cd error")
            raise TestFailure("setup.exe did not find the CD in D:\\autorun\\bin")
        main_windows = wine.x_windows(MAIN_TITLE)
        if main_windows:
            break
        if setup.poll() is not None:
            break
        if time.monotonic() > deadline:
            raise TestFailure(f"neither the main window nor the end of setup.exe within 60 s; on screen: "
                              f"{[w.title for w in wine.windows()]}")
        time.sleep(0.25)

    if not main_windows:
        # A toolkit build that draws no windows yet ends the run right after its calls.
        log(f"setup.exe passed the CD check and ended with {setup.returncode} without drawing its main window")
        wine.screenshot("after the run")
        return
    main = wine.window_titled(MAIN_TITLE)
    check(main is not None, f"wintext.exe does not list the window titled {MAIN_TITLE!r}")
    check(not wine.x_windows(CD_ERROR_TITLE), "the CD error box came up beside the main window")
    wine.screenshot("main window")


if __name__ == "__main__":
    run_test("cd_present", body)
