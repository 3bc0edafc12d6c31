#!/usr/bin/env python3
"""Watches setup.exe's progress window from outside while bench/cd_drive_bench.py runs.

Follows the benchmark's log (`bench/cd_drive_bench.py ... > LOG`), and for every run of a
setup.exe (a run named cd-N-setupM-PREFIX) looks at that run's X display through X alone
(xdotool, ImageMagick's import; as root, as the benchmark runs): every 0.25 s whether a window
titled "A instalar ZEQ-Software" is on screen and which, and every second a picture of it.
Writes OUT/RUN/watch.json (the moments it was seen, its X ids, how many times it came on screen)
and OUT/RUN/NNNN.png; `--analyse` then measures the bar's filled share in each picture (the
bar: the longest row of the bar's colour in the window's lower half) and prints, per run, how often the
window came, how often the filled share went back, and its first and last share.

The watch costs each run a few processes a second on another CPU; the setup.exe runs of every
build are watched alike. Not part of scripts/test.

Usage: bench/progress_watch.py LOG [--out DIR]      (until the log says the benchmark ended)
       bench/progress_watch.py --analyse [--out DIR]
"""

import argparse
import json
import os
import re
import subprocess
import time
from pathlib import Path

TITLE = "A instalar ZEQ-Software"
RUN_LINE = re.compile(r"\] (cd-\d+-setup\d+-\w+): prefix .*, display (:\d+)")
ANY_RUN = re.compile(r"\] (cd-\d+-\S+): prefix ")


def x(command, display, timeout=5):
    try:
        return subprocess.run(command, env=dict(os.environ, DISPLAY=display), capture_output=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def geometry(xid, display):
    result = x(["xdotool", "getwindowgeometry", "--shell", xid], display)
    values = {}
    for line in (result.stdout.decode().split() if result else []):
        key, _, value = line.partition("=")
        if value.lstrip("-").isdigit():
            values[key] = int(value)
    return values if {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys() else None


def current_run(log_path):
    """(name, display) of the last run the log names, the display None when it is not a setup.exe."""
    name, display = None, None
    for line in Path(log_path).read_text(errors="replace").splitlines():
        match = ANY_RUN.search(line)
        if match:
            setup = RUN_LINE.search(line)
            name, display = match.group(1), setup.group(2) if setup else None
    return name, display


def watch(log_path, out):
    watched, seen_runs = None, set()
    state = None
    while True:
        text = Path(log_path).read_text(errors="replace")
        name, display = current_run(log_path)
        if state and name != state["name"]:
            finish(state, out)
            state = None
        if name and display and name not in seen_runs:
            seen_runs.add(name)
            folder = out / name
            folder.mkdir(parents=True, exist_ok=True)
            state = {"name": name, "display": display, "folder": folder, "samples": [], "frames": [],
                     "comings": 0, "ids": [], "visible": False, "last_frame": 0.0}
        if state:
            sample(state)
        if "medians (min-max)" in text:
            if state:
                finish(state, out)
            return
        time.sleep(0.25)


def sample(state):
    result = x(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"], state["display"])
    ids = result.stdout.decode().split() if result and result.returncode == 0 else []
    now = time.time()
    state["samples"].append([round(now, 2), ids])
    if ids and not state["visible"]:
        state["comings"] += 1
    state["visible"] = bool(ids)
    for xid in ids:
        if xid not in state["ids"]:
            state["ids"].append(xid)
    if ids and now - state["last_frame"] >= 1.0:
        rect = geometry(ids[0], state["display"])
        if rect:
            path = state["folder"] / f"{len(state['frames']):04d}.png"
            crop = f"{rect['WIDTH']}x{rect['HEIGHT']}+{rect['X']}+{rect['Y']}"
            x(["import", "-window", "root", "-crop", crop, str(path)], state["display"], timeout=10)
            if path.is_file():
                state["frames"].append([round(now, 2), path.name])
            state["last_frame"] = now


def finish(state, out):
    record = {k: state[k] for k in ("name", "display", "samples", "frames", "comings", "ids")}
    (state["folder"] / "watch.json").write_text(json.dumps(record))


# ------------------------------------------------------------------------------------------------
# The pictures

def pixels(path):
    """(width, height, rows of (r, g, b)) of a PNG, through ImageMagick (no Python imaging here)."""
    result = subprocess.run(["convert", str(path), "-depth", "8", "rgb:-"], capture_output=True, check=True)
    size = subprocess.run(["identify", "-format", "%w %h", str(path)], capture_output=True, check=True)
    width, height = map(int, size.stdout.split())
    data = result.stdout
    return width, height, [[tuple(data[(y * width + x_) * 3:(y * width + x_) * 3 + 3]) for x_ in range(width)]
                           for y in range(height)]


def bar_colour(frames):
    """The bar's colour: the most saturated colour whose longest horizontal run grows most
    across the frames (the filled part of the bar)."""
    best = {}
    for width, height, rows in frames:
        for row in rows[height // 2:]:
            run_colour, run = None, 0
            for colour in row + [None]:
                if colour == run_colour:
                    run += 1
                    continue
                if run_colour is not None and max(run_colour) - min(run_colour) > 60:
                    best.setdefault(run_colour, []).append(run)
                run_colour, run = colour, 1
    if not best:
        return None
    return max(best, key=lambda c: max(best[c]) - min(best[c]))


def filled(rows, colour, height):
    """The longest run of the bar's colour in the window's lower half (the title bar may share it)."""
    longest = 0
    for row in rows[height // 2:]:
        run = 0
        for c in row:
            run = run + 1 if c == colour else 0
            longest = max(longest, run)
    return longest


def analyse(out):
    for watch_file in sorted(out.glob("cd-*/watch.json")):
        record = json.loads(watch_file.read_text())
        frames = [pixels(watch_file.parent / name) for _, name in record["frames"]]
        colour = bar_colour(frames) if frames else None
        shares = [filled(rows, colour, height) for _, height, rows in frames] if colour else []
        full = max(shares) if shares else 0
        backs = sum(1 for a, b in zip(shares, shares[1:]) if b < a)
        print(f"{record['name']}: the progress window came {record['comings']} time(s), "
              f"{len(record['ids'])} X window(s); {len(frames)} pictures; bar colour {colour}; "
              f"filled {shares[0] if shares else '-'} .. {shares[-1] if shares else '-'} px of at most {full}, "
              f"went back {backs} time(s): {shares}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("log", nargs="?")
    parser.add_argument("--out", default="build/bench-cd/progress")
    parser.add_argument("--analyse", action="store_true")
    args = parser.parse_args()
    out = Path(args.out)
    if args.analyse:
        analyse(out)
    else:
        out.mkdir(parents=True, exist_ok=True)
        watch(args.log, out)


if __name__ == "__main__":
    main()
