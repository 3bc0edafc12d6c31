#!/usr/bin/env python3
"""The demo and the documentation's screenshots: the typical road of the end-to-end tests
(zeq_roads.py) walked for a person to watch or drive, and the windows it meets kept as PNGs.
Wine runs as the tests run it: started as root, as the ordinary user of scripts/wine-user, with
root kept for pressing the CD (zeq_wine.as_wine_user).

    python3 tests/e2e/zeq_demo.py demo [--out DIR] [--xvfb] [--timeout S]   the demo (scripts/demo)
    python3 tests/e2e/zeq_demo.py screenshots DIR                           the windows as PNGs (scripts/screenshots)
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from zeq_roads import (CANCEL_TITLE, CLOSING_TITLE, ERROR_TITLE, FOLDER_TITLE, MAIN_TITLE, PANEL_NAMES,  # noqa: E402
                       PROGRESS_TITLE, REPEAT_TITLE, SEEDED_RM, Road, check_typical_result, crop_to_windows,
                       host_file, make_full_cd, message_text, panel_of, registered_controls, registry_file,
                       seed_registry_file, typical_road)
import choice_tables  # noqa: E402  (put on the path by zeq_roads)
from zeq_wine import (REPOSITORY, Skip, TestFailure, WineSession, as_wine_user, check, log,  # noqa: E402
                      remove_tree, wine_user)

# The documentation's pictures of the typical road, by the label of the window they show.
TYPICAL_SHOTS = {
    "component window": "01-component-window.png",
    "country window": "02-country-window.png",
    "language window": "03-language-window.png",
    "folder dialog": "04-folder-dialog.png",
    "folder typed": "05-folder-typed.png",
    "progress window": "06-progress-window.png",
    "closing message": "07-closing-message.png",
    "main window": "08-main-window-with-earlier-installations.png",
}


class DisplaySession(WineSession):
    """A session on the user's own display: no Xvfb of ours."""

    def start_display(self):
        return os.environ["DISPLAY"]


def open_session(folder, on_display):
    folder.mkdir(parents=True, exist_ok=True)
    session = (DisplaySession if on_display else WineSession)("demo", folder)
    session.open(("setup.exe", "wintext.exe"))
    return session


def describe_installation(wine, out=print):
    """What the run left, in words: the registry files, each recorded folder, the runtime
    folders and the registered controls."""
    out("")
    found = False
    for runtime in (row.code for row in choice_tables.load().runtimes):
        data = registry_file(wine, runtime)
        if data is None:
            continue
        found = True
        out(f"Registry file c:\\zeqexe{runtime}\\zeqinst.dir ({len(data)} bytes; version | folder, "
            f"69 characters | pos mark | line end):")
        for start in range(0, len(data), 80):
            record = data[start:start + 80].decode("cp1252", errors="replace")
            end = "CR LF" if record[78:] == "\r\n" else repr(record[78:])
            out(f"  {record[:6]} | {record[6:75]} | {record[75:78]} | {end}")
        for start in range(0, len(data), 80):
            record = data[start:start + 80]
            folder = record[6:75].decode("cp1252", errors="replace").rstrip()
            if not folder:
                continue
            host = host_file(wine, folder)
            files = sorted(str(p.relative_to(host)) for p in host.rglob("*") if p.is_file()) if host.is_dir() else []
            out(f"Installed in {folder} ({host}): {len(files)} files")
            for name in files:
                out(f"  {name}")
            marker = host / "zeqmark.txt"
            if marker.is_file():
                out(f"  the configuration batch left zeqmark.txt: {marker.read_bytes()!r}")
    if not found:
        out("No registry file was written (no installation of the point of sale or the application).")
    for runtime in (row.code for row in choice_tables.load().runtimes):
        folder = host_file(wine, f"c:\\zeqexe{runtime}")
        if folder.is_dir():
            names = sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())
            out(f"Runtime folder c:\\zeqexe{runtime} ({folder}): {len(names)} files")
            for name in names:
                out(f"  {name}")
    for control in ("comdlg32.ocx", "mvzipunz.ocx"):
        copies = [where for where in (r"C:\windows\system32", r"C:\ZEQEXEmf", r"C:\ZEQEXErm")
                  if host_file(wine, f"{where}\\{control}").is_file()]
        out(f"{control} is in {', '.join(copies) if copies else 'no folder'}")
    controls = registered_controls(wine)
    out("Registered controls (HKLM\\Software\\ZeqSample\\Controls):" if controls else "No control was registered.")
    for control, values in sorted(controls.items()):
        out(f"  {control}:")
        for name, data in sorted(values.items()):
            out(f"    {name} = {data}")


WINDOW_LABELS = {
    FOLDER_TITLE: "folder dialog",
    CLOSING_TITLE: "closing message",
    CANCEL_TITLE: "cancel question",
    REPEAT_TITLE: "repeat question",
    ERROR_TITLE: "error message",
    PROGRESS_TITLE: "progress window",
}


def watch_user_run(road, timeout):
    """The user drives; every new window of the installer gets a screenshot, cut to the
    installer's windows (the rest of the user's screen is theirs)."""
    seen = set()
    deadline = time.monotonic() + timeout
    # Known from its first panel on: the closing message comes once every panel is closed.
    installer = None
    while road.process.poll() is None:
        if time.monotonic() > deadline:
            log(f"setup.exe still running after {timeout} s: ending it")
            return
        windows, _ = road.setup_windows()
        installer = windows_pid(windows, road) or installer
        for w in windows:
            key = (w.handle, panel_of(w), w.title)
            if key in seen or not w.title or w.pid != installer:
                continue
            if w.title == MAIN_TITLE and panel_of(w) is None:
                continue  # a panel window being made or closed
            seen.add(key)
            label = PANEL_NAMES.get(panel_of(w)) or WINDOW_LABELS.get(w.title, w.title)
            w = road.settle(w)
            path = road.screenshot(label, w)
            crop_to_windows(path, path, road.crop_rect(w))
        time.sleep(0.5)


def windows_pid(windows, road):
    """The Windows process id of setup.exe: the one whose windows carry the installer's title."""
    for w in windows:
        if w.title == MAIN_TITLE:
            return w.pid
    return None


def finish(command, wine, walk):
    """Runs `walk`; 0 when it got to its end, 1 when the road failed (said in the log). The
    session ends either way."""
    try:
        walk()
        return 0
    except (TestFailure, Skip) as failure:
        log(f"{command}: {failure}")
        return 1
    finally:
        wine.close()


def display_for_wine_user(out):
    """As root on a display of the user's own: the Wine user may draw on it with a copy of its
    cookie (XAUTHORITY), kept beside the demo; a display without a cookie is left as it is."""
    if os.geteuid() != 0:
        return
    cookie = out / "xauthority"
    cookie.unlink(missing_ok=True)
    try:
        extracted = subprocess.run(["xauth", "extract", "-", os.environ["DISPLAY"]], capture_output=True,
                                   timeout=30, check=False).stdout
    except (OSError, subprocess.TimeoutExpired):
        extracted = b""
    if not extracted:
        return
    subprocess.run(["xauth", "-f", str(cookie), "merge", "-"], input=extracted, capture_output=True,
                   timeout=30, check=True)
    shutil.chown(cookie, wine_user(), wine_user())
    cookie.chmod(0o600)
    os.environ["XAUTHORITY"] = str(cookie)


def demo(arguments):
    parser = argparse.ArgumentParser(prog="zeq_demo.py demo")
    parser.add_argument("--out", type=Path, default=REPOSITORY / "build" / "demo")
    parser.add_argument("--xvfb", action="store_true", help="drive the typical road under Xvfb even with $DISPLAY")
    parser.add_argument("--timeout", type=int, default=1800, help="seconds the user has on their display")
    options = parser.parse_args(arguments)
    on_display = bool(os.environ.get("DISPLAY")) and not options.xvfb
    out = options.out.resolve()
    os.environ.setdefault("ZEQ_E2E_OUT", str(out))
    shots = out / "screenshots"
    # The last demo's CD is pressed (root's, read-only): root removes it.
    remove_tree(out / "cd")
    remove_tree(shots)
    out.mkdir(parents=True, exist_ok=True)
    if on_display:
        display_for_wine_user(out)
    return as_wine_user(lambda: demo_as_wine_user(out, shots, on_display, options.timeout), prepare=[out])


def demo_as_wine_user(out, shots, on_display, timeout):
    wine = open_session(out, on_display)
    wine.folder = shots
    shots.mkdir(parents=True)

    def walk():
        cd = make_full_cd(wine, out / "cd")
        road = Road(wine)
        if on_display:
            road.start_from_cd(cd)
            print(f"""
setup.exe is running from D:\\autorun\\bin (the sample CD {cd}) on your display {os.environ['DISPLAY']}.
The typical road:
  1. component window: Alt+P (point of sale)      2. country window: Alt+P (Portugal)
  3. language window: Alt+M (MfCobol)             4. folder dialog: keep c:\\usr\\zeq, press Enter
  5. the closing message "Fim da Instalação": press Enter.
F3 or the exit icon leaves the installer. Waiting at most {timeout} s.
""", flush=True)
            watch_user_run(road, timeout)
        else:
            log("no $DISPLAY: walking the typical road under Xvfb")
            box = typical_road(road, cd)
            print(f"The closing message {CLOSING_TITLE!r} said: {message_text(box)}")
            check_typical_result(wine, cd)
            print("Checked: the files of the eight archives, the runtime folder, the registry line and the "
                  "controls are as the CD says.")
        describe_installation(wine)
        print(f"\nScreenshots: {shots}\nWine prefix: {wine.prefix} (C: is {wine.drive_c})")

    return finish("demo", wine, walk)


def screenshots(arguments):
    """The typical road by keys under Xvfb, each window cropped into `folder`."""
    parser = argparse.ArgumentParser(prog="zeq_demo.py screenshots")
    parser.add_argument("folder", type=Path)
    options = parser.parse_args(arguments)
    target = options.folder.resolve()
    work = REPOSITORY / "build" / "screenshots"
    os.environ.setdefault("ZEQ_E2E_OUT", str(work))
    staging = work / "cropped"
    for folder in (work / "session", work / "cd", staging):
        remove_tree(folder)
    work.mkdir(parents=True, exist_ok=True)
    status = as_wine_user(lambda: screenshots_as_wine_user(work, staging), prepare=[work])
    if status != 0:
        return status
    # The pictures are copied by whoever started the command: the work tree is theirs.
    target.mkdir(parents=True, exist_ok=True)
    # Only the typical road's own pictures are replaced: the folder holds others too (the
    # compatibility matrix's dpi-*.png).
    for name in TYPICAL_SHOTS.values():
        (target / name).unlink(missing_ok=True)
    for shot in sorted(staging.glob("*.png")):
        shutil.copyfile(shot, target / shot.name)
        log(f"{target / shot.name}")
    return 0


def screenshots_as_wine_user(work, staging):
    """The walk, as the Wine user: the windows cropped into `staging`."""
    wine = open_session(work / "session", on_display=False)

    def walk():
        cd = make_full_cd(wine, work / "cd")
        road = Road(wine, shots=staging, shot_names=TYPICAL_SHOTS)
        typical_road(road, cd)
        check_typical_result(wine, cd)
        # The main window stays behind the wizard on the typical road; it shows itself once the
        # registry lists installations: the one just made and, seeded, one of the other runtime.
        seed_registry_file(wine, "rm", SEEDED_RM)
        road.start_from_cd(cd)
        road.key(road.wait_panel("PSETUP"), "F3")
        road.wait_end(60)
        missing = [name for label, name in TYPICAL_SHOTS.items() if not (staging / name).is_file()]
        # The progress window may come and go between two looks at the screen.
        check(set(missing) <= {TYPICAL_SHOTS["progress window"]}, f"no screenshot of {missing}")

    return finish("screenshots", wine, walk)


def main():
    commands = {"demo": demo, "screenshots": screenshots}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        print(__doc__, file=sys.stderr)
        return 2
    return commands[sys.argv[1]](sys.argv[2:])


if __name__ == "__main__":
    sys.exit(main())
