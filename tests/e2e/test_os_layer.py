#!/usr/bin/env python3
"""The installer's OS services and record files on Wine's file system and command processor,
through os_layer_check.exe (the same sources as setup.exe), copies from a pressed CD among them,
and what they see of a planted link; and the end of the run's exit code."""
import os

from zeq_wine import check, run_check_program, run_test


def body(wine):
    (wine.drive_c / "zeq-os").mkdir()
    target = wine.drive_c / "zeq-os" / "alvo"
    target.mkdir()
    (target / "sistema.dll").write_bytes(b"MZ sistema\r\n")
    os.symlink(target, wine.drive_c / "zeq-os" / "ligacao")
    other = wine.folder / "other-drive"
    (other / "zeq-other").mkdir(parents=True)
    wine.map_drive("e", other)
    cd = wine.folder / "cd"
    cd.mkdir()
    (cd / "controlo.ocx").write_bytes(b"controlo do CD\r\n")
    wine.map_drive("d", cd)  # pressed: read-only

    run_check_program(wine, "os_layer_check", r"C:\zeq-os", r"E:\zeq-other", r"D:\controlo.ocx")
    check([p.name for p in target.iterdir()] == ["sistema.dll"], "the folder the link leads to was changed")

    # The names reach the file system in UTF-16, so Wine writes them in UTF-8 on the host.
    check((wine.drive_c / "zeq-os" / "Instalação.txt").is_file(), "no file named Instalação.txt on the host")
    check((wine.drive_c / "zeq-os" / "Directório").is_dir(), "no folder named Directório on the host")

    # 281 ends the process with 281; Wine hands on its low 8 bits.
    ended = wine.wine(r"C:\zeq-test\os_layer_check.exe", "end", "281")
    check(ended.returncode == 281 % 256, f"the run ended with {ended.returncode}, expected {281 % 256}")


if __name__ == "__main__":
    run_test("os_layer", body, programs=("os_layer_check.exe",))
