#!/usr/bin/env python3
"""The folder dialog module under Wine, through folder_dialog_check.exe (the same sources as
setup.exe): a quit that ends its loop, or the loop of the system's folder window its browse
button opened, is a cancel, never a confirmation of the folder on screen, and is posted again for
the caller's loop; OK still confirms the folder. First with the Vista folder picker the prefix
offers, then, its class registration removed as on Windows XP, with the classic folder browser:
its start folder, a folder chosen or typed in it, its cancel."""
from zeq_wine import check, run_check_program, run_test

# The Vista picker's class (CLSID_FileOpenDialog): Windows XP has no such registration.
FILE_OPEN_DIALOG = r"HKLM\Software\Classes\CLSID\{DC1C5A9C-E88A-4dde-A5A1-60F82A20AEF7}"


def remove_vista_picker(wine):
    """Takes the picker's class registration out of the prefix (both registry views)."""
    for view in ("32", "64"):
        wine.wine("reg", "delete", FILE_OPEN_DIALOG, "/f", f"/reg:{view}")
    result = wine.wine("reg", "query", FILE_OPEN_DIALOG)
    check(result.returncode != 0, "the Vista picker's class is still registered")


def body(wine):
    run_check_program(wine, "folder_dialog_check", "picker")
    remove_vista_picker(wine)
    run_check_program(wine, "folder_dialog_check", "classic")


if __name__ == "__main__":
    run_test("folder_dialog_quit", body, programs=("folder_dialog_check.exe",))
