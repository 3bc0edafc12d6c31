#!/usr/bin/env python3
"""Started from D:\\autorun\\bin of a minimal CD, setup.exe passes the CD check: the main window
PSETUP opens, and the CD error never comes."""
import time

from zeq_wine import TestFailure, check, run_test

CD_ERROR_TITLE = "ZEQ-Software      Erro de Instalação"
MAIN_TITLE = "ZEQ-Software (Setup)"


def body(wine):
    cd = wine.make_minimal_cd()
    wine.map_drive("d", cd)
    start = cd / "autorun" / "bin"
    check(wine.windows_folder(start) == "D:\\autorun\\bin",
          f"a program started there is in {wine.windows_folder(start)!r}, not D:\\autorun\\bin")
    setup = wine.start_setup(start)

    # The CD error box waits for an answer, so it cannot come and go unseen before the main
    # window opens or setup.exe ends.
    deadline = time.monotonic() + 60
    while not wine.x_windows(MAIN_TITLE):
        if wine.x_windows(CD_ERROR_TITLE):
            wine.screenshot("cd error")
            raise TestFailure("setup.exe did not find the CD in D:\\autorun\\bin")
        if setup.poll() is not None:
            raise TestFailure(f"setup.exe ended with {setup.returncode} before its main window opened")
        if time.monotonic() > deadline:
            raise TestFailure(f"no main window within 60 s; on screen: {[w.title for w in wine.windows()]}")
        time.sleep(0.25)

    main = wine.window_titled(MAIN_TITLE)
    check(main is not None, f"wintext.exe does not list the window titled {MAIN_TITLE!r}")
    check(not wine.x_windows(CD_ERROR_TITLE), "the CD error box came up beside the main window")
    check(setup.poll() is None, "setup.exe ended while its main window was open")
    wine.screenshot("main window")


if __name__ == "__main__":
    run_test("cd_present", body)
