#!/usr/bin/env python3
"""Deep folders: the time to extract an archive whose files lie N folders deep, for the extractor
of a reference commit (default: main) and of this tree, side by side, natively (zequnzip) and
under Wine (the same driver built for Windows, zequnzip.exe).

Each archive is one chain of N folders named "d" below a folder "a", with a small file in every
50th folder (every N/40th beyond 2 000, so that the index stays within its limit) and four at the
bottom. --depths are timed for both builds, natively and under Wine; --native-depths for this
tree alone, natively (a reference from before the folders were held goes by whole paths and
cannot reach them).

Natively, for both builds, at --again-depths and for --wide (chains x depth: that many chains
side by side, "a0/d/d/..", "a1/d/d/..", a file at the bottom of each), each archive with one more
file at the bottom of its last chain:
  refusal        the same archive with its last file damaged (its CRC does not match): every
                 folder made is removed again, and the target must be left as it was (absent);
  again          the archive extracted once more over what it extracted (untimed the first time).
Runs take turns; medians and ranges.

Usage: bench/deep_folders.py [--depths 200,400,800] [--native-depths 1000,2000,4000,8000,15000]
                              [--again-depths 2000,4000,8000,15000] [--wide 12x15000]
                              [--runs 3] [--reference main] [--no-wine]
Needs cmake, ninja, g++, zlib, mingw-w64 and wine. Builds go to --out (default build/bench-deep/).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
import zipfile
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent


def arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--depths", default="200,400,800", help="depths timed for both builds, natively and under Wine")
    parser.add_argument("--native-depths", default="1000,2000,4000,8000,15000",
                        help="deeper archives, this tree alone, natively")
    parser.add_argument("--again-depths", default="2000,4000,8000,15000",
                        help="depths of the refusal and the extraction again, both builds, natively")
    parser.add_argument("--wide", default="12x15000", help="chains x depth for the refusal and the extraction again")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--reference", default="main")
    parser.add_argument("--no-wine", action="store_true")
    parser.add_argument("--out", default=str(TOP / "build" / "bench-deep"))
    return parser.parse_args()


def make_archive(path, depth, chains=1, damaged=False):
    """With `chains`, the chains are named a0, a1, ... and each holds one file, at its bottom (the
    index's limit); `damaged`: the last file's bytes no longer match its CRC."""
    last = b"the last file, stored\n"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for chain in range(chains):
            folders = ["a" if chains == 1 else f"a{chain}"] + ["d"] * (depth - 1)
            if chains > 1:
                archive.writestr("/".join(folders) + "/bottom.txt", f"bottom of {chain}\n")
                continue
            for level in range(50, depth, max(50, depth // 40)):
                archive.writestr("/".join(folders[:level]) + f"/level{level}.txt", f"level {level}\n")
            for i in range(4):
                archive.writestr("/".join(folders) + f"/bottom{i}.txt", f"bottom {i}\n")
        archive.writestr("/".join(folders) + "/last.txt", last, compress_type=zipfile.ZIP_STORED)
    if damaged:
        data = bytearray(Path(path).read_bytes())
        at = data.rindex(last)
        data[at] ^= 0x01
        Path(path).write_bytes(bytes(data))


def build(source, build_dir, toolchain=None, target="zequnzip"):
    command = ["cmake", "-S", str(source), "-B", str(build_dir), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"]
    if toolchain:
        command.append(f"-DCMAKE_TOOLCHAIN_FILE={source / 'cmake' / 'mingw-i686.cmake'}")
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    jobs = os.environ.get("ZEQ_JOBS", "4")
    subprocess.run(["cmake", "--build", str(build_dir), "-j", jobs, "--target", target], check=True,
                   stdout=subprocess.DEVNULL)


def reference_source(out, commit):
    """The reference commit's files, with this tree's rule for the Windows driver added."""
    source = out / "reference-source"
    shutil.rmtree(source, ignore_errors=True)
    source.mkdir(parents=True)
    archive = subprocess.run(["git", "-C", str(TOP), "archive", commit], check=True, capture_output=True)
    subprocess.run(["tar", "-x", "-C", str(source)], input=archive.stdout, check=True)
    programs = source / "tests" / "e2e" / "win32" / "CMakeLists.txt"
    ours = (TOP / "tests" / "e2e" / "win32" / "CMakeLists.txt").read_text()
    if "zequnzip_windows" not in programs.read_text():
        with programs.open("a") as out_file:
            out_file.write(ours[ours.index("\n# zequnzip.exe:"):])
    return source


def wine_prefix(out):
    prefix = out / "prefix"
    environment = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    if not (prefix / "system.reg").exists():
        subprocess.run(["wineboot", "-i"], env=environment, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return environment


def remove(folder):
    # Deeper than Python's recursion goes.
    subprocess.run(["rm", "-rf", str(folder)], check=True)


def timed(command, target, environment=None, refused=False, again=False):
    """`refused`: the extraction must fail and leave no target; `again`: it runs once untimed first."""
    remove(target)
    runs = [False, True] if again else [True]
    for timing in runs:
        start = time.monotonic()
        result = subprocess.run(command, env=environment, capture_output=True, text=True)
        seconds = time.monotonic() - start
        if refused:
            if result.returncode == 0 or "danificado" not in result.stderr:
                raise SystemExit(f"{' '.join(command)} was not refused as damaged: {result.stderr.strip()}")
            if target.exists():
                raise SystemExit(f"{' '.join(command)} left {target} behind")
        elif result.returncode != 0:
            raise SystemExit(f"{' '.join(command)} failed ({result.returncode}): {result.stderr.strip()}")
    remove(target)
    return seconds


def summary(values):
    return f"median {statistics.median(values):8.2f} s  range {min(values):.2f}-{max(values):.2f}"


def main():
    args = arguments()
    out = Path(args.out).resolve()
    out.mkdir(parents=True, exist_ok=True)
    print(f"building zequnzip of this tree and of {args.reference} in {out}", flush=True)
    source = reference_source(out, args.reference)
    drivers = {"reference": {}, "this tree": {}}
    build(TOP, out / "native")
    drivers["this tree"]["native"] = out / "native" / "zequnzip"
    build(source, out / "reference-native")
    drivers["reference"]["native"] = out / "reference-native" / "zequnzip"
    wine = shutil.which("wine") and not args.no_wine
    if wine:
        build(TOP, out / "windows", toolchain=True, target="zequnzip_windows")
        drivers["this tree"]["wine"] = out / "windows" / "zequnzip.exe"
        build(source, out / "reference-windows", toolchain=True, target="zequnzip_windows")
        drivers["reference"]["wine"] = out / "reference-windows" / "zequnzip.exe"
        environment = wine_prefix(out)
        drive_c = Path(environment["WINEPREFIX"]) / "drive_c"

    depths = [int(d) for d in args.depths.split(",") if d]
    native_depths = [int(d) for d in args.native_depths.split(",") if d]
    times = {}
    for depth in sorted(set(depths + native_depths)):
        archive = out / f"deep{depth}.zip"
        make_archive(archive, depth)
        for run in range(args.runs):
            order = list(drivers) if run % 2 == 0 else list(reversed(list(drivers)))
            for name in order:
                if name == "reference" and depth not in depths:
                    continue
                target = out / "target"
                seconds = timed([str(drivers[name]["native"]), str(archive), str(target)], target)
                times.setdefault(("native", depth, name), []).append(seconds)
                if wine and depth in depths:
                    target = drive_c / "deep"
                    command = ["wine", str(drivers[name]["wine"]), "Z:" + str(archive).replace("/", "\\"), "C:\\deep"]
                    seconds = timed(command, target, environment)
                    times.setdefault(("wine", depth, name), []).append(seconds)
                print(f"depth {depth}, run {run + 1}, {name}: " +
                      ", ".join(f"{where} {values[-1]:.2f} s" for (where, d, n), values in times.items()
                                if d == depth and n == name), flush=True)

    # The refusal and the extraction again, natively, for both builds.
    shapes = [(1, int(d)) for d in args.again_depths.split(",") if d]
    if args.wide:
        chains, depth = (int(n) for n in args.wide.split("x"))
        shapes.append((chains, depth))
    other = {}
    for chains, depth in shapes:
        archives = {}
        for scenario in ("refusal", "again"):
            archives[scenario] = out / f"{scenario}{chains}x{depth}.zip"
            make_archive(archives[scenario], depth, chains, damaged=scenario == "refusal")
        for run in range(args.runs):
            order = list(drivers) if run % 2 == 0 else list(reversed(list(drivers)))
            for name in order:
                for scenario, archive in archives.items():
                    target = out / "target"
                    seconds = timed([str(drivers[name]["native"]), str(archive), str(target)], target,
                                    refused=scenario == "refusal", again=scenario == "again")
                    other.setdefault((scenario, chains, depth, name), []).append(seconds)
                    print(f"{chains} x {depth}, run {run + 1}, {name}, {scenario}: {seconds:.2f} s", flush=True)

    print()
    print("extraction of one chain of N folders (a file every 50 folders or N/40, four at the bottom)")
    for (where, depth, name), values in sorted(times.items()):
        print(f"  {where:6} depth {depth:6}  {name:10} {summary(values)}")
    print("natively: refused (the last file damaged) and extracted again over itself")
    for (scenario, chains, depth, name), values in sorted(other.items()):
        print(f"  {scenario:8} {chains:3} x {depth:6}  {name:10} {summary(values)}")


if __name__ == "__main__":
    sys.exit(main())
