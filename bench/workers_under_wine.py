#!/usr/bin/env python3
"""The extraction module of two Windows builds side by side under Wine: the same archives extracted
by each build's extraction_driver.exe (the module as setup.exe calls it, its decoding workers
included), the builds taking turns run after run, so that what differs between them is their
code and not the machine's moment. Made to compare the workers' locks and waits of one commit
with those of another (critical sections and events against slim reader/writer locks and
condition variables).

Usage: xvfb-run -a bench/workers_under_wine.py --old DIR [--new DIR] [--sets a,b] [--runs 7] [--work DIR]
  DIR: a Windows build folder with extraction_driver.exe (the new one defaults to build/windows;
  an older commit's: `git archive COMMIT | tar -x -C SRC`, then configure SRC with
  cmake/mingw-i686.cmake and build the target extraction_driver).
The archive sets are bench/make_archives.py's (build/bench/SET.zip). Each run extracts into a
fresh folder of the prefix's drive C: and is checked against SET.files/ (every name and size).
Prints the median seconds of each build and set, the spread, and the new build's time relative
to the old one's. Needs wine and an X display (xvfb-run); one wineserver is kept for the whole
run, so that no run pays for starting it. Not part of scripts/test.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import time
from pathlib import Path

TOP = Path(__file__).resolve().parents[1]


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


def same_tree(output, expected):
    names = {p.relative_to(expected): p.stat().st_size for p in expected.rglob("*") if p.is_file()}
    found = {p.relative_to(output): p.stat().st_size for p in output.rglob("*") if p.is_file()}
    return names == found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--old", type=Path, required=True)
    parser.add_argument("--new", type=Path, default=TOP / "build" / "windows")
    parser.add_argument("--sets", default="a,b")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--work", type=Path, default=TOP / "build" / "bench-workers")
    options = parser.parse_args()

    options.work.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, WINEPREFIX=str(options.work / "prefix"), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    server = subprocess.Popen(["wineserver", "-p", "-f"], env=env)
    drive_c = options.work / "prefix" / "drive_c"
    builds = {"old": options.old / "extraction_driver.exe", "new": options.new / "extraction_driver.exe"}
    times = {(build, name): [] for build in builds for name in options.sets.split(",")}
    for name in options.sets.split(","):
        archive = TOP / "build" / "bench" / f"{name}.zip"
        expected = TOP / "build" / "bench" / f"{name}.files"
        for run in range(options.runs + 1):  # the first round warms the page cache and Wine
            order = list(builds) if run % 2 == 0 else list(reversed(builds))
            for build in order:
                target = drive_c / "out"
                shutil.rmtree(target, ignore_errors=True)
                subprocess.run(["sync"])
                started = time.monotonic()
                result = subprocess.run(["wine", str(builds[build]), wine_path(archive), "C:\\out"],
                                        env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                seconds = time.monotonic() - started
                output = result.stdout.decode(errors="replace").strip()
                if "action=OK" not in output and "code=0" not in output:
                    raise SystemExit(f"{build} on {name}: {output!r}")
                if not same_tree(target, expected):
                    raise SystemExit(f"{build} on {name}: the files differ from {expected}")
                if run > 0:
                    times[(build, name)].append(seconds)
                print(f"{name} run {run} {build}: {seconds:.2f} s{' (warm-up)' if run == 0 else ''}", flush=True)
    subprocess.run(["wineserver", "-k"], env=env)
    server.wait()
    print()
    print("| Set | Old build (median s) | New build (median s) | Spread old / new | New against old |")
    print("|---|---|---|---|---|")
    for name in options.sets.split(","):
        old, new = times[("old", name)], times[("new", name)]
        spread = f"{min(old):.2f}-{max(old):.2f} / {min(new):.2f}-{max(new):.2f}"
        ratio = statistics.median(new) / statistics.median(old)
        print(f"| {name} | {statistics.median(old):.2f} | {statistics.median(new):.2f} | {spread} | {100 * (ratio - 1):+.1f} % |")


if __name__ == "__main__":
    main()
