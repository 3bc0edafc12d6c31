#!/usr/bin/env python3
"""The typical road into C:\\ZEQ: a folder with an upper-case drive letter gets no closing
message; the installer runs "rodez.bat" in C:\\ZEQ through the command processor, which sees
cobdir=zeqxxx (with the blank the command line leaves before "&")."""
from zeq_roads import Road, batch_road, check_batch_result, make_full_cd
from zeq_wine import run_test

FOLDER = r"C:\ZEQ"


def body(wine):
    cd = make_full_cd(wine)
    batch_road(Road(wine), cd, FOLDER)
    check_batch_result(wine, cd, FOLDER)


if __name__ == "__main__":
    run_test("road_upper_case_folder", body)
