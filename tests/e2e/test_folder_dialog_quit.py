#!/usr/bin/env python3
"""The folder dialog module under Wine, through folder_dialog_check.exe (the same sources as
setup.exe): a quit that ends its loop, or the loop of the system's folder window its browse
button opened, is a cancel, never a confirmation of the folder on screen, and is posted again for
the caller's loop; OK still confirms the folder. First with the Vista folder picker the prefix
offers, then, its class registration removed as on Windows XP, with the classic folder browser:
its start folder, a folder chosen or typed in it, its cancel."""
from zeq_wine import remove_vista_picker, run_check_program, run_test


def body(wine):
    run_check_program(wine, "folder_dialog_check", "picker")
    remove_vista_picker(wine)
    run_check_program(wine, "folder_dialog_check", "classic")


if __name__ == "__main__":
    run_test("folder_dialog_quit", body, programs=("folder_dialog_check.exe",))
