#!/usr/bin/env python3
"""Started from a folder without the CD, with no drive holding it, setup.exe shows the CD error
and ends when the user answers it."""
import re
import shutil

from zeq_wine import check, run_test

TITLE = "ZEQ-Software      Erro de Instalação"
TEXT = 'Não foi encontrado "CD de Instalação"'


def body(wine):
    drives = sorted(d.name for d in (wine.prefix / "dosdevices").iterdir() if re.fullmatch(r"[a-z]:", d.name))
    check(drives == ["c:"], f"the prefix should have drive C: only, has {drives}")
    temp = wine.drive_c / "temp"
    temp.mkdir()
    shutil.copy2(wine.setup_exe, temp / "setup.exe")

    check(wine.windows_folder(temp) == "C:\\temp", f"a program started there is in {wine.windows_folder(temp)!r}")
    wine.start_setup(temp)
    box_id = wine.wait_window(TITLE)
    box = wine.window_titled(TITLE)
    check(box is not None, f"wintext.exe does not list the window titled {TITLE!r}")
    texts = [t for t in box.texts("Static") if t]
    check(texts == [TEXT], f"the box says {texts}, expected [{TEXT!r}]")
    check(box.texts("Button") == ["OK"], f"the box has the buttons {box.texts('Button')}, expected one OK")
    others = [w.title for w in wine.windows() if w.pid == box.pid and w.handle != box.handle and w.title]
    check(others == [], f"other windows of setup.exe are open: {others}")
    wine.screenshot("cd error")

    wine.key(box_id, "Return")
    code = wine.wait_exit(timeout=20)
    # The exit code is the result of the message box call: 0, the box was answered.
    check(code == 0, f"setup.exe ended with {code}, expected 0")
    check(not (wine.drive_c / "zeqexemf").exists() and not (wine.drive_c / "zeqexerm").exists(),
          "setup.exe created a runtime folder without the CD")


if __name__ == "__main__":
    run_test("cd_missing", body)
