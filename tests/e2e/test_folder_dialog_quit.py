#!/usr/bin/env python3
"""The folder dialog module under Wine, through folder_dialog_check.exe (the same sources as
setup.exe): a quit that ends its loop is a cancel, never a confirmation of the folder on screen,
and is posted again for the caller's loop; OK still confirms the folder."""
from zeq_wine import check, log, run_test


def body(wine):
    result = wine.wine(r"C:\zeq-test\folder_dialog_check.exe", timeout=120)
    report = result.stdout.decode("utf-8", errors="replace")
    (wine.folder / "folder_dialog_check.txt").write_text(report)
    failed = [line for line in report.splitlines() if line.startswith("FAIL")]
    log(f"{report.count('ok - ')} checks passed")
    check(result.returncode == 0 and not failed and "0 failure(s)" in report,
          f"folder_dialog_check.exe exited {result.returncode}:\n" + "\n".join(failed or report.splitlines()[-5:]))


if __name__ == "__main__":
    run_test("folder_dialog_quit", body, programs=("folder_dialog_check.exe",))
