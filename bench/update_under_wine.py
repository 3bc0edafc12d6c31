#!/usr/bin/env python3
"""The update of the enlarged sample CD under Wine, timed for two builds of setup.exe side by side:
the installer of a reference commit (default: main, without the installation kept whole) and
the one of this tree (every replaced file kept aside by a rename, the journal written through
before each step, the files kept aside removed at the end).

Each run installs the typical road of the end-to-end tests (point of sale, Portugal, "mf", into
c:\\usr\\zeq) from the full sample CD whose eight component archives are enlarged to about
--total-mb MB (bench/enlarge_sample_cd.py), untimed, and then updates that installation from
the same CD: F2 on the main window's list, the folder confirmed. Every file of the installation
is replaced. The clock runs from the Enter that confirms the folder to the closing message "Fim
da Instalação" on screen. The two builds take turns, --runs times each; the medians are
compared. Wine runs as the end-to-end tests run it (Xvfb without a window manager, so each
window hidden costs Wine's X11 driver a wait of 2 s, the same for both builds).

Usage: bench/update_under_wine.py [--total-mb 200] [--runs 3] [--reference main | --before SETUP.EXE]
Needs the Windows build of this tree (scripts/build), mingw-w64 for the reference build, wine,
Xvfb and xdotool. Logs and results.json go to --out (default build/bench-update/).
"""

import json
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from wine_bench import MB, TOP, parse_arguments  # noqa: E402


def reference_options(parser):
    parser.add_argument("--reference", default="main", help="the commit whose setup.exe is the reference")
    parser.add_argument("--before", help="this setup.exe as the reference instead of a build of --reference")


ARGS = parse_arguments(__doc__, 3, "updates per build", "bench-update", reference_options)

import enlarge_sample_cd  # noqa: E402
from zeq_roads import (CLOSING_TITLE, TYPICAL_FOLDER, Road, answer_closing_message, check_closing_box,  # noqa: E402
                       host_file, make_full_cd, typical_road)
from zeq_kept import JOURNAL  # noqa: E402
from zeq_wine import check, log, run_test  # noqa: E402

# Where the journal is: this tree's, and that of a reference from before it moved.
JOURNALS = (JOURNAL, r"c:\zeqinst.jnl")


def reference_setup(out):
    """setup.exe built from the reference commit's files, in a tree of its own."""
    if ARGS.before:
        return Path(ARGS.before).resolve()
    source, build = out / "reference-source", out / "reference-build"
    shutil.rmtree(source, ignore_errors=True)
    source.mkdir(parents=True)
    print(f"building setup.exe of {ARGS.reference} in {build}", flush=True)
    archive = subprocess.run(["git", "-C", str(TOP), "archive", ARGS.reference], check=True, capture_output=True)
    subprocess.run(["tar", "-x", "-C", str(source)], input=archive.stdout, check=True)
    subprocess.run(["cmake", "-S", str(source), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    f"-DCMAKE_TOOLCHAIN_FILE={source / 'cmake' / 'mingw-i686.cmake'}"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build), "--target", "setup"], check=True, stdout=subprocess.DEVNULL)
    return build / "setup.exe"


def forget_installation(wine):
    for folder in (TYPICAL_FOLDER, r"c:\zeqexemf", *JOURNALS):
        path = host_file(wine, folder)
        if path.is_dir():
            shutil.rmtree(path)
        elif path.exists():
            path.unlink()


def timed_update(wine, cd):
    forget_installation(wine)
    typical_road(Road(wine), cd)
    road = Road(wine)
    road.start_from_cd(cd)
    window = road.wait_panel("PSETUP", shot=False)
    road.key(window, "F2")
    dialog = road.wait_folder_dialog()
    start = time.monotonic()
    road.key(dialog, "Return")
    box = road.watch_progress(CLOSING_TITLE, timeout=900, shot=False)
    seconds = time.monotonic() - start
    check_closing_box(road, box, TYPICAL_FOLDER)
    answer_closing_message(road, box)
    check(not any(host_file(wine, j).exists() for j in JOURNALS), "the update left its journal")
    left = [p.name for p in host_file(wine, TYPICAL_FOLDER).rglob("*.~zq*")]
    check(not left, f"the update left files kept aside: {left}")
    return seconds


def body(wine):
    out = Path(ARGS.out).resolve()
    builds = {"reference": REFERENCE, "this tree": Path(wine.setup_exe)}
    base = make_full_cd(wine, wine.folder / "cd-enlarged")
    report = enlarge_sample_cd.enlarge(str(base), enlarge_sample_cd.TYPICAL_ROAD, int(ARGS.total_mb * MB))
    archive_bytes = sum(size for size, _, _ in report.values())
    cds = {}
    for name, setup in builds.items():
        cd = wine.folder / f"cd-{name.replace(' ', '-')}"
        shutil.copytree(base, cd)
        shutil.copy2(setup, cd / "autorun" / "bin" / "setup.exe")
        cds[name] = cd
    times = {name: [] for name in builds}
    for run in range(ARGS.runs):
        for name in (builds if run % 2 == 0 else reversed(list(builds))):
            seconds = timed_update(wine, cds[name])
            times[name].append(seconds)
            log(f"update {run + 1}, {name}: {seconds:.2f} s from the folder to the closing message")
    medians = {name: statistics.median(values) for name, values in times.items()}
    ratio = medians["this tree"] / medians["reference"]
    results = {"archive_bytes": archive_bytes, "runs": times, "medians": medians, "ratio": ratio,
               "reference": ARGS.before or ARGS.reference}
    (out / "results.json").write_text(json.dumps(results, indent=1))
    print()
    print(f"update of the typical road, eight component archives of {archive_bytes / MB:.1f} MB, under Wine")
    for name in builds:
        print(f"  {name:12} median {medians[name]:7.2f} s   runs {', '.join(f'{t:.2f}' for t in times[name])}")
    print(f"  this tree / reference: {ratio:.3f} ({(ratio - 1) * 100:+.1f} %)")


if __name__ == "__main__":
    # Built before the test's session, by the user who owns the repository.
    REFERENCE = reference_setup(Path(ARGS.out).resolve())
    run_test("update_under_wine", body, timeout=3600)
