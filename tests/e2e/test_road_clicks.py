#!/usr/bin/env python3
"""The typical road by mouse: a click on ICON-POS, ICON-POR and ICON-MF where wintext.exe finds
them, the folder typed into the dialog and confirmed with its OK button, the closing message
answered with its OK button. Afterwards the disk and the registry hold the installation."""
from zeq_roads import Road, check_typical_result, make_full_cd, typical_road
from zeq_wine import run_test


def body(wine):
    cd = make_full_cd(wine)
    typical_road(Road(wine), cd, by_click=True)
    check_typical_result(wine, cd)


if __name__ == "__main__":
    run_test("road_clicks", body)
