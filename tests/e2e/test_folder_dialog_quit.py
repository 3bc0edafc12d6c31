#!/usr/bin/env python3
"""The folder dialog module under Wine, through folder_dialog_check.exe (the same sources as
setup.exe): a quit that ends its loop is a cancel, never a confirmation of the folder on screen,
and is posted again for the caller's loop; OK still confirms the folder."""
from zeq_wine import run_check_program, run_test


def body(wine):
    run_check_program(wine, "folder_dialog_check")


if __name__ == "__main__":
    run_test("folder_dialog_quit", body, programs=("folder_dialog_check.exe",))
