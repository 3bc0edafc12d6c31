#!/usr/bin/env python3
"""The whole installation under Wine, timed, beside zequnzip's native time for the same archives.

The typical road of the end-to-end tests (a new point of sale for Portugal with the runtime "mf",
by keys, into c:\\usr\\zeq) on the full sample CD whose eight component archives are enlarged to
about --total-mb MB (bench/enlarge_sample_cd.py). The clock runs from the Enter that confirms the
folder to the moment the closing message "Fim da Instalação" is on screen: the registry entry,
the eight component archives, the support files, the documents and the configuration batch. The
runtime archives are extracted before the folder dialog and are not in it. Each run is a fresh
installation (the install folder and the runtime folder with its registry file removed before
it); setup.exe chooses its threads (nothing from outside sets their number).

Each of these runs twice: as the end-to-end tests run Wine (Xvfb without a window manager), where
Wine's X11 driver waits 2 s for a window manager to withdraw each window hidden (the progress
window of every archive, the folder dialog): that is Wine's wait, not the installer's; and with
that driver told to leave windows unmanaged (HKCU\Software\Wine\X11 Driver, Managed=N), which
takes the wait away and is the nearer figure for Windows.

Then zequnzip (a native Release build) extracts the same eight archives, in the same order, into
a fresh folder: as it chooses its threads and with --threads 1, the median of five runs each.

Usage: bench/install_under_wine.py [--total-mb 200] [--runs 1] [--zequnzip PATH] [--out DIR]
Needs the Windows build with the sample CD's parts (ZEQ_WINDOWS_BUILD_DIR, default
build/windows; scripts/build makes it), wine, Xvfb and xdotool, as the end-to-end tests do.
Screenshots, logs and results.json go to --out (default build/bench-wine/). Not part of
scripts/test: it takes a few minutes.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from wine_bench import MB, TOP, parse_arguments  # noqa: E402


def zequnzip_option(parser):
    parser.add_argument("--zequnzip", help="this zequnzip instead of a Release build of the tree")


ARGS = parse_arguments(__doc__, 1, "installations per thread setting", "bench-wine", zequnzip_option)

import enlarge_sample_cd  # noqa: E402
from zeq_roads import (CLOSING_TITLE, TYPICAL_FOLDER, Road, answer_closing_message, check_closing_box,  # noqa: E402
                       check_typical_result, component_archives, host_file, make_full_cd)
from zeq_wine import check, log, run_test  # noqa: E402


def build_zequnzip(work):
    tree = work / "native"
    log(f"building zequnzip (Release) in {tree}")
    subprocess.run(["cmake", "-S", str(TOP), "-B", str(tree), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DZEQ_SANITIZE=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(tree), "--target", "zequnzip"], check=True, stdout=subprocess.DEVNULL)
    return tree / "zequnzip"


def forget_installation(wine):
    """As on a machine without the suite: no install folder, no runtime folder, no registry file."""
    for folder in (TYPICAL_FOLDER, r"c:\zeqexemf"):
        path = host_file(wine, folder)
        if path.exists():
            shutil.rmtree(path)


class FolderWatch:
    """Counts the files and the extractor's temporaries below a folder every 50 ms, on a thread of
    its own; busy() gives the stretches in which they changed, split by quiet spells of 1 s."""

    def __init__(self, folder):
        self.folder = folder
        self.samples = []
        self.running = True
        self.thread = threading.Thread(target=self._watch)
        self.thread.start()

    def _count(self):
        files = temporaries = 0
        for _, _, names in os.walk(self.folder):
            files += len(names)
            temporaries += sum(1 for n in names if n.startswith("~zeq"))
        return files, temporaries

    def _watch(self):
        while self.running:
            self.samples.append((time.monotonic(), self._count()))
            time.sleep(0.05)

    def stop(self):
        self.running = False
        self.thread.join()

    def busy(self, quiet=1.0):
        stretches = []
        previous = None
        for moment, counts in self.samples:
            if previous and counts != previous[1]:
                if stretches and previous[0] - stretches[-1][1] < quiet:
                    stretches[-1][1] = moment
                else:
                    stretches.append([previous[0], moment])
            previous = (moment, counts)
        return [end - start for start, end in stretches]


def timed_installation(wine, cd, check_result):
    forget_installation(wine)
    road = Road(wine)
    road.start_from_cd(cd)
    dialog = road.wizard_to_folder_dialog()
    road.type_folder_only(dialog, TYPICAL_FOLDER)
    watch = FolderWatch(host_file(wine, TYPICAL_FOLDER))
    start = time.monotonic()
    road.key(dialog, "Return")
    try:
        box = road.watch_progress(CLOSING_TITLE, timeout=900, shot=False)
    finally:
        watch.stop()
    seconds = time.monotonic() - start
    busy = watch.busy()
    road.screenshot("closing message", box)
    check_closing_box(road, box, TYPICAL_FOLDER)
    answer_closing_message(road, box)
    if check_result:
        files, _ = check_typical_result(wine, cd)
        log(f"the installation holds {len(files)} files, each as in its archive")
    log(f"files written in {len(busy)} stretches: {', '.join(f'{s:.2f}' for s in busy)} s")
    return {"seconds": seconds, "writing": sum(busy), "stretches": busy}


def native_times(zequnzip, archives, out, threads):
    """Median seconds of five runs of zequnzip over the archives in order, into a fresh folder."""
    times = []
    for _ in range(5):
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir(parents=True)
        os.sync()
        start = time.perf_counter()
        for archive in archives:
            command = [str(zequnzip)] + (["--threads", threads] if threads else []) + [str(archive), str(out)]
            subprocess.run(command, check=True)
        times.append(time.perf_counter() - start)
    shutil.rmtree(out, ignore_errors=True)
    return statistics.median(times)


def body(wine):
    out = Path(ARGS.out).resolve()
    zequnzip = Path(ARGS.zequnzip).resolve() if ARGS.zequnzip else build_zequnzip(out)
    cd = make_full_cd(wine)
    report = enlarge_sample_cd.enlarge(str(cd), enlarge_sample_cd.TYPICAL_ROAD, int(ARGS.total_mb * MB))
    archive_bytes = sum(size for size, _, _ in report.values())
    data_bytes = 0
    archives = [cd / "portugal" / "mf" / "640" / name for name in component_archives("pos", "mf", "0")]
    check([str(a.relative_to(cd)) for a in archives] == enlarge_sample_cd.TYPICAL_ROAD,
          "the enlarged archives are not those of the typical road")
    import zipfile
    for archive in archives:
        with zipfile.ZipFile(archive) as z:
            data_bytes += sum(i.file_size for i in z.infolist())
    log(f"the eight component archives: {archive_bytes / MB:.1f} MB, {data_bytes / MB:.1f} MB of files")

    results = {"archive_bytes": archive_bytes, "data_bytes": data_bytes, "wine": {}, "native": {}}
    label = "threads chosen"
    runs = [timed_installation(wine, cd, check_result=run == 0) for run in range(ARGS.runs)]
    results["wine"][label] = runs
    seconds = ", ".join(f"{r['seconds']:.2f}" for r in runs)
    writing = ", ".join(f"{r['writing']:.2f}" for r in runs)
    log(f"under Wine, {label}: {seconds} s from the folder to the closing message, files written during "
        f"{writing} s")
    for threads in ("", "1"):
        label = "threads chosen" if not threads else "--threads 1"
        results["native"][label] = native_times(zequnzip, archives, out / "native-out", threads)
        log(f"zequnzip natively, {label}: {results['native'][label]:.2f} s for the eight archives")

    (out / "results.json").write_text(json.dumps(results, indent=1))
    print()
    print(f"eight component archives: {archive_bytes / MB:.1f} MB, {data_bytes / MB:.1f} MB of files")
    print(f"{'':52} {'threads chosen':>15} {'one thread':>11}")
    rows = [("installation under Wine, folder to closing message, s", "seconds"),
            ("  of which the archives' files being written, s", "writing")]
    for title, key in rows:
        value = statistics.median(r[key] for r in results["wine"]["threads chosen"])
        print(f"{title:52} {value:15.2f} {'-':>11}")
    native_row = [results["native"][k] for k in ("threads chosen", "--threads 1")]
    print(f"{'zequnzip natively, the same archives, s':52} {native_row[0]:15.2f} {native_row[1]:11.2f}")


if __name__ == "__main__":
    run_test("install_under_wine", body, timeout=1800)
