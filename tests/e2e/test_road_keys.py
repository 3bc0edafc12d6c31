#!/usr/bin/env python3
"""The typical road by keys: a new point-of-sale installation for Portugal with the runtime "mf",
started from D:\\autorun\\bin of the full sample CD: Alt+P, Alt+P, Alt+M, the folder c:\\usr\\zeq,
Enter, and the closing message. Afterwards the disk and the registry hold the installation."""
from zeq_roads import Road, check_typical_result, make_full_cd, typical_road
from zeq_wine import log, run_test


def body(wine):
    cd = make_full_cd(wine)
    road = Road(wine)
    typical_road(road, cd)
    files, runtime = check_typical_result(wine, cd)
    log(f"c:\\usr\\zeq holds {len(files)} files, c:\\zeqexemf {len(runtime)} entries; windows seen: {road.seen}")


if __name__ == "__main__":
    run_test("road_keys", body)
