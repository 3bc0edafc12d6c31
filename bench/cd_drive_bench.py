#!/usr/bin/env python3
"""The installation from a CD drive, as a user waits for it: setup.exe (one or more builds) and
the NSIS peers (bench/nsis_peers.py) installing the same files from the same drive.

The full sample CD, its eight component archives of the typical road enlarged to about
--total-mb MB (bench/enlarge_sample_cd.py), is served to Wine as drive D: by bench/cd_drive.py,
a FUSE file system that reads like a 52x drive (--rate-mb 7.8 MB/s, --seek-ms 100 for every read
that does not follow the last) and logs every read; each run gets a fresh mount (a cold cache)
and a fresh prefix. Every installer runs in two prefixes: the end-to-end tests' ("e2e": Xvfb
without a window manager, where Wine waits about 2 s for a window manager each time a window is
hidden) and one where Wine's X11 driver leaves windows unmanaged ("unmanaged":
HKCU\\Software\\Wine\\X11 Driver, Managed=N), which takes that wait away. The runs are
interleaved: each round runs every installer in both prefixes, in an order that turns from round
to round.

setup.exe walks the typical road of the end-to-end tests (point of sale, Portugal, "mf", by keys,
c:\\usr\\zeq). Measured, from the harness's clock and the disk's:
- whole run: from starting the installer to its end (setup.exe: the wizard walked by the harness
  and the closing message answered included);
- to the last file: setup.exe from the Enter that confirms the folder, a peer from its start, to
  the moment the last file of the installation was put in place (the latest change time of the
  install folder's files);
- to the closing message (setup.exe): from that Enter until the harness first sees it;
- the drive's counts over the same stretch (bytes, seeks, busy seconds) and its limit: the least
  time a drive takes for them, bytes / rate + seeks x seek time.

Usage: bench/cd_drive_bench.py [--setup A.exe --setup B.exe] [--runs 3] [--peers zlib,...]
       [--prefixes e2e,unmanaged] [--markdown FILE]
Run as root (the drive is mounted with allow_other; Wine runs as the ordinary user through the
end-to-end harness: source scripts/wine-user first). Needs the Windows build with the sample CD's
parts, Wine, Xvfb, xdotool, makensis (nsis), python3-fusepy and fuse3 (bench/README.md). A round
takes about 10 minutes (about 3 for each setup.exe, 1.5 for each peer). Logs, the drive's read logs and results.json go to --out
(default build/bench-cd/). Not part of scripts/test.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time
import types
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from wine_bench import MB, TOP, parse_arguments  # noqa: E402

import cd_drive  # noqa: E402
import nsis_peers  # noqa: E402

PREFIXES = ("e2e", "unmanaged")


def options(parser):
    parser.add_argument("--setup", action="append", help="a setup.exe to measure (repeatable); "
                        "default: build/windows/setup.exe")
    parser.add_argument("--peers", default=",".join(nsis_peers.PEERS), help="NSIS peers to run (comma-separated), "
                        "or none")
    parser.add_argument("--prefixes", default=",".join(PREFIXES))
    parser.add_argument("--rate-mb", type=float, default=cd_drive.DEFAULT_RATE_MB)
    parser.add_argument("--seek-ms", type=float, default=cd_drive.DEFAULT_SEEK_MS)
    parser.add_argument("--walk", choices=("prompt", "harness"), default="prompt",
                        help="prompt: each key of the wizard as soon as its window has the keyboard; harness: the "
                        "end-to-end tests' walk, with their screenshots and pauses")
    parser.add_argument("--markdown", help="write the table as Markdown into this file")


ARGS = parse_arguments(__doc__, 3, "rounds", "bench-cd", options)

import enlarge_sample_cd  # noqa: E402
import zeq_wine  # noqa: E402
from zeq_roads import (CLOSING_TITLE, ERROR_TITLE, FOLDER_TITLE, MAIN_TITLE, TYPICAL_FOLDER, Road,  # noqa: E402
                       answer_closing_message, check_closing_box, check_component, component_archives, host_file,
                       make_full_cd)
from zeq_wine import TestFailure, check, log, windows_build_dir  # noqa: E402

OUT = Path(ARGS.out).resolve()
CD = OUT / "cd"
MOUNT = OUT / "drive"
ARCHIVE_NAMES = component_archives("pos", "mf", "0")


# ------------------------------------------------------------------------------------------------
# The CD and the drive (as root)

def make_cd(setup):
    """The enlarged sample CD with the peers, made again when the setup.exe it was made with, the
    generator or the enlarging changed; returns the archives' bytes."""
    stamp_file = OUT / "cd.stamp"
    sources = [TOP / "tools" / "sample_cd" / "make_sample_cd.py", TOP / "bench" / "enlarge_sample_cd.py",
               TOP / "bench" / "make_archives.py"]
    stamp = " ".join(f"{p.stat().st_size}:{p.stat().st_mtime_ns}" for p in sources) + f" {ARGS.total_mb}"
    if not (stamp_file.is_file() and stamp_file.read_text() == stamp and CD.is_dir()):
        shutil.rmtree(CD, ignore_errors=True)
        make_full_cd(types.SimpleNamespace(setup_exe=setup, folder=OUT), CD)
        enlarge_sample_cd.enlarge(str(CD), enlarge_sample_cd.TYPICAL_ROAD, int(ARGS.total_mb * MB))
        stamp_file.write_text(stamp)
    peers = nsis_peers.make_peers(CD, ARCHIVE_NAMES, OUT / "peers-work", log)
    return sum((nsis_peers.edition_folder(CD) / name).stat().st_size for name in ARCHIVE_NAMES), peers


class MountedDrive:
    """bench/cd_drive.py serving the CD at MOUNT for one run; its read log afterwards."""

    def __init__(self, log_path):
        self.log_path = log_path
        MOUNT.mkdir(parents=True, exist_ok=True)
        self.process = subprocess.Popen([sys.executable, str(TOP / "bench" / "cd_drive.py"), str(CD), str(MOUNT),
                                         "--rate-mb", str(ARGS.rate_mb), "--seek-ms", str(ARGS.seek_ms),
                                         "--log", str(log_path)],
                                        stdout=subprocess.DEVNULL, stderr=open(OUT / "drive.log", "ab"))
        deadline = time.monotonic() + 30
        while not os.path.ismount(MOUNT):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"the drive did not mount at {MOUNT} (see {OUT / 'drive.log'})")
            time.sleep(0.1)

    def unmount(self):
        if subprocess.run(["fusermount3", "-u", str(MOUNT)], stderr=subprocess.DEVNULL).returncode != 0:
            subprocess.run(["umount", "-l", str(MOUNT)], stderr=subprocess.DEVNULL)
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(10)
        return cd_drive.read_log(self.log_path)


# ------------------------------------------------------------------------------------------------
# One run (as the Wine user, in a session of its own)

def ended_at(process):
    """A thread that notes the moment the process ends: call the result to wait for it."""
    moment = {}

    def wait():
        process.wait()
        moment["end"] = time.time()
    thread = threading.Thread(target=wait, daemon=True)
    thread.start()

    def result(timeout):
        thread.join(timeout)
        check("end" in moment, f"the installer was still running after {timeout} s")
        return moment["end"]
    return result


def first_seen(road, title, timeout):
    """The moment a window titled `title` is first on screen (through X, polled every 50 ms), or
    None when setup.exe ends without it; fails on the installer's error message."""
    deadline = time.monotonic() + timeout
    while True:
        if road.wine.x_windows(title):
            return time.time()
        if road.wine.x_windows(ERROR_TITLE):
            raise TestFailure("the installer showed its error message")
        if road.process.poll() is not None:
            return None
        check(time.monotonic() < deadline, f"no window titled {title!r} within {timeout} s")
        time.sleep(0.05)


def installed_files(wine):
    """(number of files, latest change time) of the install folder."""
    folder = host_file(wine, TYPICAL_FOLDER)
    check(folder.is_dir(), f"{TYPICAL_FOLDER} was not made")
    count, latest = 0, 0.0
    for root, _, names in os.walk(folder):
        for name in names:
            count += 1
            latest = max(latest, os.lstat(os.path.join(root, name)).st_ctime)
    return count, latest


def focused_window(wine):
    """(X window id, name) of the window that has the keyboard; (None, None) where X knows of
    none (Wine gives windows the keyboard itself only when they are unmanaged)."""
    xid = zeq_wine._bounded(["xdotool", "getwindowfocus"], 15, env=wine.env, check_status=False).stdout.decode().strip()
    if not xid:
        return None, None
    name = zeq_wine._bounded(["xdotool", "getwindowname", xid], 15, env=wine.env, check_status=False)
    return xid, name.stdout.decode("utf-8", errors="replace").rstrip("\n")


class PromptUser:
    """Keys sent as soon as the window they are for has the keyboard, without the tests'
    screenshots and pauses. Unmanaged, X says which window has the keyboard (looked at every
    20 ms); in the e2e prefix X knows of none, and Wine's foreground window is read instead
    (wintext.exe, every 0.3 s). Each panel is a window of its own, so a new window with the
    keyboard is the next step."""

    # A window has the keyboard a moment before its panel takes keys: a key sent at once is now
    # and then lost or taken by the panel before (a prompt user's reaction is longer).
    REACTION_S = 0.25

    def __init__(self, road, prefix_kind):
        self.road = road
        self.by_x = prefix_kind == "unmanaged"
        self.last = None

    def wait(self, title, timeout=120):
        """The X window titled `title` once it has the keyboard and is not the one the last key
        went to."""
        road = self.road
        if not self.by_x:
            def find(windows, foreground):
                for w in windows:
                    if w.title == title and w.handle == foreground and w.enabled and w.handle != self.last:
                        return w
                return None
            window = road.wait_for(repr(title), find, timeout)
            self.last = window.handle
            time.sleep(self.REACTION_S)
            return road.x_window_of(window)
        deadline = time.monotonic() + timeout
        while True:
            xid, name = focused_window(road.wine)
            if xid and xid != self.last and name == title:
                self.last = xid
                time.sleep(self.REACTION_S)
                return xid
            if name == ERROR_TITLE:
                raise TestFailure("the installer showed its error message")
            check(road.process.poll() is None, f"setup.exe ended before a window titled {title!r}")
            check(time.monotonic() < deadline, f"no window titled {title!r} had the keyboard within {timeout} s")
            time.sleep(0.02)

    def walk_to_the_enter(self):
        """The typical road's wizard and the folder typed and confirmed; the moment of the Enter."""
        for key in ("alt+p", "alt+p", "alt+m"):  # point of sale, Portugal, "mf"
            self.road.wine.key(self.wait(MAIN_TITLE), key)
        dialog = self.wait(FOLDER_TITLE)
        self.road.wine.key(dialog, "End", "shift+Home", "BackSpace")
        self.road.type_text(TYPICAL_FOLDER)
        enter = time.time()
        self.road.wine.key(dialog, "Return")
        return enter

    def answer_closing_message(self):
        self.last = None
        self.road.wine.key(self.wait(CLOSING_TITLE), "Return")


def walk_as_the_tests_do(road):
    dialog = road.wizard_to_folder_dialog()
    road.type_folder_only(dialog, TYPICAL_FOLDER)
    enter = time.time()
    road.key(dialog, "Return")
    return enter


def run_setup(wine, prefix_kind):
    road = Road(wine)
    started = time.time()
    prompt = PromptUser(road, prefix_kind) if ARGS.walk == "prompt" else None
    # wintext.exe must not look before setup.exe has its first window (see Road.start_in).
    road.start_in(MOUNT / "autorun" / "bin", first_title=None if prompt and prompt.by_x else MAIN_TITLE)
    end = ended_at(road.process)
    enter = prompt.walk_to_the_enter() if prompt else walk_as_the_tests_do(road)
    closing = first_seen(road, CLOSING_TITLE, timeout=900)
    if closing is not None and prompt:
        prompt.answer_closing_message()
    elif closing is not None:
        box = road.wait_titled(CLOSING_TITLE)
        check_closing_box(road, box, TYPICAL_FOLDER)
        answer_closing_message(road, box)
    else:
        log("setup.exe ended without the closing message")
    return {"started": started, "enter": enter, "closing": closing, "ended": end(60),
            "exit_code": road.process.returncode}


def run_peer(wine, peer):
    started = time.time()
    process = subprocess.Popen(["wine", f"D:\\peers\\{peer.name}", "/S", f"/D={TYPICAL_FOLDER}"], env=wine.env,
                               cwd=str(wine.drive_c), stdout=wine.log_file, stderr=wine.log_file,
                               preexec_fn=zeq_wine._die_with_parent)
    wine.processes.append(process)
    ended = ended_at(process)(900)
    return {"started": started, "enter": started, "closing": None, "ended": ended, "exit_code": process.returncode}


def session_body(installer, prefix_kind, check_files, expected_count):
    def body(wine):
        link = wine.prefix / "dosdevices" / "d:"
        link.symlink_to(MOUNT)
        # A Wine command first in both prefixes, so that every installer starts with the
        # prefix's wineserver running (it stays a few seconds after the command).
        if prefix_kind == "unmanaged":
            result = wine.wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")
            check(result.returncode == 0, "Managed=N could not be set")
        else:
            wine.wine("reg", "query", r"HKCU\Software\Wine\X11 Driver")
        times = run_setup(wine, prefix_kind) if installer.name == "setup.exe" else run_peer(wine, installer)
        times["files"], times["last_file"] = installed_files(wine)
        if check_files:
            check_component(wine, CD, TYPICAL_FOLDER)
        check(expected_count is None or times["files"] == expected_count,
              f"the install folder holds {times['files']} files, expected {expected_count}")
        check(times["exit_code"] == 0 or installer.name == "setup.exe", f"{installer.name} exited "
              f"{times['exit_code']}")
        (wine.folder / "times.json").write_text(json.dumps(times))
    return body


def one_run(name, installer, prefix_kind, check_files, expected_count):
    """Mounts the drive, runs the installer in a fresh prefix as the Wine user, unmounts; returns
    the run's times and the drive's reads (None when the run failed)."""
    folder = zeq_wine.output_root() / name
    zeq_wine.remove_tree(folder)
    logs = OUT / "reads"
    logs.mkdir(parents=True, exist_ok=True)
    drive = MountedDrive(logs / f"{name}.reads")
    try:
        status = zeq_wine.as_wine_user(lambda: zeq_wine._run_session(
            name, folder, session_body(installer, prefix_kind, check_files, expected_count), 1200,
            ("setup.exe", "wintext.exe"), zeq_wine.WineSession))
    finally:
        reads = drive.unmount()
    times_file = folder / "times.json"
    if status != 0 or not times_file.is_file():
        log(f"{name}: the run failed (see {folder})")
        return None
    return dict(json.loads(times_file.read_text()), reads=reads)


# ------------------------------------------------------------------------------------------------
# The figures

def figures(run):
    reads = run["reads"]
    stretch = cd_drive.counts(reads, run["enter"], run["last_file"], ARGS.rate_mb * MB, ARGS.seek_ms / 1000)
    whole = cd_drive.counts(reads, run["started"], run["ended"], ARGS.rate_mb * MB, ARGS.seek_ms / 1000)
    to_last = run["last_file"] - run["enter"]
    return {
        "whole": run["ended"] - run["started"],
        "to_last": to_last,
        "to_closing": run["closing"] - run["enter"] if run["closing"] else None,
        "closing_seen": run["closing"] is not None,
        "read_mb": stretch["bytes"] / MB,
        "seeks": stretch["seeks"],
        "limit": stretch["limit"],
        "x_limit": to_last / stretch["limit"] if stretch["limit"] else None,
        "busy": stretch["busy"] / to_last if to_last > 0 else None,
        "whole_read_mb": whole["bytes"] / MB,
        "whole_limit": whole["limit"],
    }


def summary(values, digits=1):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    if len(values) == 1:
        return f"{values[0]:.{digits}f}"
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}-{max(values):.{digits}f})"


def table(results, labels):
    header = ("| installer | prefix | runs | whole run s | to the last file s | drive's limit s | x limit | "
              "drive busy % | read MB | seeks | closing message seen, s after Enter |")
    rows = [header, "|" + "---|" * 2 + "--:|" * 9]
    for key, label in labels.items():
        for prefix in ARGS.prefixes.split(","):
            runs = [figures(r) for r in results.get(f"{key}/{prefix}", [])]
            if not runs:
                continue
            seen = [r for r in runs if r["closing_seen"]]
            closing = (f"{len(seen)} of {len(runs)}: {summary([r['to_closing'] for r in seen])}"
                       if key.startswith("setup") else "-")
            rows.append(f"| {label} | {prefix} | {len(runs)} | {summary([r['whole'] for r in runs])} | "
                        f"{summary([r['to_last'] for r in runs])} | {summary([r['limit'] for r in runs])} | "
                        f"{summary([r['x_limit'] for r in runs], 2)} | "
                        f"{summary([100 * r['busy'] for r in runs], 0)} | {summary([r['read_mb'] for r in runs])} | "
                        f"{summary([r['seeks'] for r in runs], 0)} | {closing} |")
    return "\n".join(rows)


def main():
    setups = [Path(s).resolve() for s in ARGS.setup] if ARGS.setup else [windows_build_dir() / "setup.exe"]
    for setup in setups:
        check(setup.is_file(), f"{setup} is not there")
    check(os.geteuid() == 0, "run as root: the drive is mounted for the Wine user (allow_other)")
    OUT.mkdir(parents=True, exist_ok=True)
    archive_bytes, peers = make_cd(setups[0])
    log(f"the eight component archives: {archive_bytes / MB:.1f} MB")
    installers = {f"setup{n}": s for n, s in enumerate(setups, 1)}
    labels = {f"setup{n}": f"setup.exe {n} ({s})" if len(setups) > 1 else "setup.exe" for n, s in enumerate(setups, 1)}
    for peer in [p for p in ARGS.peers.split(",") if p and p != "none"]:
        check(peer in peers, f"no peer {peer!r}: the peers are {', '.join(peers)}")
        installers[peer] = peers[peer]
        labels[peer] = f"NSIS {peer}"
    jobs = [(key, prefix) for key in installers for prefix in ARGS.prefixes.split(",")]
    results, expected = {}, {}
    for round_number in range(ARGS.runs):
        turn = round_number % len(jobs)
        for key, prefix in jobs[turn:] + jobs[:turn]:
            installer = installers[key]
            if key.startswith("setup"):
                shutil.copyfile(installer, CD / "autorun" / "bin" / "setup.exe")
                installer = CD / "autorun" / "bin" / "setup.exe"
            name = f"cd-{round_number + 1}-{key}-{prefix}"
            log(f"{name}: {installer}")
            run = one_run(name, installer, prefix, round_number == 0, expected.get(key))
            if run is None:
                continue
            expected.setdefault(key, run["files"])
            results.setdefault(f"{key}/{prefix}", []).append(run)
            f = figures(run)
            log(f"{name}: whole {f['whole']:.1f} s, to the last file {f['to_last']:.1f} s against the drive's "
                f"{f['limit']:.1f} s ({f['read_mb']:.1f} MB, {f['seeks']} seeks), closing message "
                f"{'seen' if f['closing_seen'] else 'not seen'}")
        (OUT / "results.json").write_text(json.dumps(
            {"setups": {k: str(v) for k, v in installers.items()}, "rate_mb": ARGS.rate_mb,
             "seek_ms": ARGS.seek_ms, "archive_bytes": archive_bytes,
             "runs": {k: [dict(r, reads=None, figures=figures(r)) for r in v] for k, v in results.items()}},
            indent=1))
    text = table(results, labels)
    print()
    print(f"the eight component archives {archive_bytes / MB:.1f} MB; drive {ARGS.rate_mb} MB/s, "
          f"{ARGS.seek_ms:.0f} ms a seek; medians (min-max) of {ARGS.runs} rounds")
    print(text)
    if ARGS.markdown:
        Path(ARGS.markdown).write_text(text + "\n")


if __name__ == "__main__":
    main()
