#!/usr/bin/env python3
"""The typical road into c:\\Instalação: the folder is typed with its Windows-1252 letters and
appears everywhere with them: the files on the disk (UTF-8 names on the host, as Wine writes
them), the registry line in Windows-1252 bytes, and the closing message."""
from zeq_roads import Road, check_typical_result, make_full_cd, typical_road
from zeq_wine import check, run_test

FOLDER = "c:\\Instalação"


def body(wine):
    cd = make_full_cd(wine)
    typical_road(Road(wine), cd, folder=FOLDER)
    check_typical_result(wine, cd, FOLDER)
    check((wine.drive_c / "Instalação" / "Instalação.txt").is_file(),
          "no Instalação\\Instalação.txt under its own name on the host")


if __name__ == "__main__":
    run_test("scenario_windows1252_folder", body)
