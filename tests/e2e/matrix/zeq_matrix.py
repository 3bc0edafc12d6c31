#!/usr/bin/env python3
"""The same installer on every Windows: the roads of the end-to-end tests in a matrix of Wine
prefixes.

The axes are the Windows (a 32-bit prefix, and a 64-bit one where the 32-bit setup.exe runs under
WoW64), the Windows version Wine reports (7 and 10), the locale Wine runs under (pt_PT, ru_RU and
zh_CN, so the ANSI code page is 1252, 1251 or 936) and the screen's dpi (96 and 144). A cell is one
value of each axis, in a fresh prefix of its own, and walks four runs of setup.exe from the full
sample CD, by keys:

1. the typical road: a new point of sale for Portugal with "mf" into c:\\usr\\zeq, closing message;
2. the update in place: PSETUP lists c:\\usr\\zeq, F2, the folder dialog keeps it, closing message;
3. a folder with Windows-1252 letters: PSETUP, Ctrl+C, the wizard, c:\\Instalação typed into the
   folder dialog, the closing message naming it;
4. PSETUP lists c:\\Instalação; the user selects it, Ctrl+O, the dialog starts there, the user types
   C:\\ZEQ instead: the configuration batch runs there and leaves its marker.

After each run the cell checks the disk (every file of the archives byte for byte, the registry
file's bytes, the two controls and their registration in the 32-bit view, the batch marker) and
the texts of every window met (read through wintext.exe). It writes what it saw into
<ZEQ_E2E_OUT>/matrix-<cell>/cell.json (the disk's digest, the texts, the windows' sizes) and
keeps cropped screenshots in shots/. Cells are compared with each other afterwards (`compare`):
the same disk and texts everywhere, and at 144 dpi every window and control of the installer one
and a half times its size at 96 dpi, its texts drawn that much larger and its bitmaps the same
pictures.

    zeq_matrix.py cell NAME                   one cell, such as win64-win10-ru_RU-144
    zeq_matrix.py compare NAME...             the cells' records against each other
    zeq_matrix.py cells subset|full           the names of the cells
    zeq_matrix.py template win32|win64        that Windows' template prefix, made afresh
    zeq_matrix.py run [--jobs N] [--cells subset|full] [--report FILE] [--screenshots DIR]
                                              cells in parallel, then compare (scripts/matrix)
"""

import argparse
import concurrent.futures
import dataclasses
import datetime
import hashlib
import itertools
import json
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

E2E = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(E2E))

import zeq_wine  # noqa: E402
from zeq_roads import (CLOSING_TITLE, FOLDER_TITLE, MESSAGE_BOX_CLASS, PROGRESS_TITLE, TYPICAL_FOLDER, Road,  # noqa: E402
                       archive_entries, check_component, closing_text, crop_to_windows, host_file, list_row,
                       make_full_cd, marker_of, message_text, registry_file, registry_record, runtime_archives)
from zeq_wine import REPOSITORY, TestFailure, check, log  # noqa: E402

ARCHITECTURES = ("win32", "win64")
VERSIONS = ("win7", "win10")
LOCALES = ("pt_PT", "ru_RU", "zh_CN")
DPIS = (96, 144)

# What Windows makes of each locale: the ANSI and OEM code pages.
ANSI_CODE_PAGE = {"pt_PT": "1252", "ru_RU": "1251", "zh_CN": "936"}
OEM_CODE_PAGE = {"pt_PT": "850", "ru_RU": "866", "zh_CN": "936"}
VERSION_NUMBER = {"winxp": "5.1", "vista": "6.0", "win7": "6.1", "win10": "10.0"}
# The oldest Windows, 32-bit, in the reference cell's locale and dpi: Windows XP SP3, where the
# Vista folder picker is missing (its class registration is taken out of the prefix) and the
# folder dialog's browse button opens the classic folder browser, and Vista.
OLDER_VERSIONS = ("winxp", "vista")

LETTERS_FOLDER = "c:\\Instalação"
BATCH_FOLDER = r"C:\ZEQ"

# Windows-1252 in the registry file, whatever the machine's code page.
assert LETTERS_FOLDER.encode("cp1252") == b"c:\\Instala\xe7\xe3o"

# The two documentation windows kept at both sizes (docs/screenshots/dpi-<dpi>-<name>).
DOC_SHOTS = {
    "component window": "1-component-window.png",
    "main window": "2-versions-list.png",
    "folder dialog": "3-folder-dialog.png",
    "progress window": "4-progress-window.png",
    "closing message": "5-closing-message.png",
}
# The classic folder browser of the Windows XP cell (docs/screenshots/classic-folder-browser-*).
BROWSER_SHOTS = {
    "folder browser": "1-opened.png",
    "folder typed in the browser": "2-folder-typed.png",
    "folder from the browser": "3-folder-dialog-after.png",
}
BROWSER_CLASS = "#32770"
BROWSER_PROMPT = "Pasta onde o programa vai ser instalado:"


@dataclasses.dataclass(frozen=True)
class Cell:
    architecture: str
    version: str
    locale: str
    dpi: int

    @property
    def name(self):
        return f"{self.architecture}-{self.version}-{self.locale}-{self.dpi}"

    @property
    def scale(self):
        return self.dpi / 96

    @property
    def system_folder(self):
        """Where a 32-bit program's C:\\windows\\system32 is on the disk."""
        return r"C:\windows\syswow64" if self.architecture == "win64" else r"C:\windows\system32"

    @classmethod
    def parse(cls, name):
        match = re.fullmatch(r"(win32|win64)-(winxp|vista|win7|win10)-([a-z]{2}_[A-Z]{2})-(\d+)", name)
        if (not match or match.group(3) not in LOCALES or int(match.group(4)) not in DPIS
                or (match.group(2) in OLDER_VERSIONS and match.group(1) != "win32")):
            raise ValueError(f"no cell {name!r} (for example win64-win10-ru_RU-144)")
        return cls(match.group(1), match.group(2), match.group(3), int(match.group(4)))


FULL = [Cell(*values) for values in itertools.product(ARCHITECTURES, VERSIONS, LOCALES, DPIS)]
FULL += [Cell("win32", version, "pt_PT", 96) for version in OLDER_VERSIONS]

# Every value of every axis, and every pair of values of two axes, at least once.
SUBSET = [Cell.parse(name) for name in (
    "win32-win7-pt_PT-96", "win64-win10-pt_PT-144",
    "win32-win10-ru_RU-144", "win64-win7-ru_RU-96",
    "win32-win7-zh_CN-144", "win64-win10-zh_CN-96",
    "win32-winxp-pt_PT-96",
)]

REFERENCE = Cell.parse("win32-win7-pt_PT-96")


def uncovered_pairs(cells):
    """The pairs of values of two axes that no cell of `cells` has."""
    axes = [(ARCHITECTURES, lambda c: c.architecture), (VERSIONS, lambda c: c.version),
            (LOCALES, lambda c: c.locale), (DPIS, lambda c: c.dpi)]
    missing = []
    for (values_a, of_a), (values_b, of_b) in itertools.combinations(axes, 2):
        seen = {(of_a(c), of_b(c)) for c in cells}
        missing += [pair for pair in itertools.product(values_a, values_b) if pair not in seen]
    return missing


assert not uncovered_pairs(SUBSET), uncovered_pairs(SUBSET)


# ------------------------------------------------------------------------------------------------
# The cell's prefix

class CellSession(zeq_wine.WineSession):
    """A fresh prefix of the cell's Windows, set to its version, locale and dpi."""

    def __init__(self, name, folder, cell):
        super().__init__(name, folder)
        self.cell = cell
        self.architecture = cell.architecture
        # A panel at 144 dpi is larger than 1024 x 768.
        self.xvfb_screen = "1024x768x24" if cell.dpi == 96 else "1600x1200x24"

    def open(self, programs):
        super().open(programs)
        locale = f"{self.cell.locale}.UTF-8"
        self.env.update({"LANG": locale, "LC_ALL": locale})
        settings = [
            ("HKCU\\Software\\Wine", "Version", "REG_SZ", self.cell.version),
            ("HKCU\\Control Panel\\Desktop", "LogPixels", "REG_DWORD", str(self.cell.dpi)),
            ("HKLM\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts", "LogPixels",
             "REG_DWORD", str(self.cell.dpi)),
        ]
        for key, value, kind, data in settings:
            result = self.wine("reg", "add", key, "/v", value, "/t", kind, "/d", data, "/f")
            check(result.returncode == 0, f"could not set {key}\\{value}: {result.stdout!r}")
        if self.cell.version == "winxp":
            zeq_wine.remove_vista_picker(self)
        # The prefix takes the new settings and the locale with its next wineserver.
        zeq_wine.stop_wineserver(self.env)
        self.check_settings()

    def check_settings(self):
        """The prefix is the cell's Windows: version, code pages, dpi."""
        cell = self.cell
        version = self.wine("cmd", "/c", "ver").stdout.decode("ascii", errors="replace")
        check(f" {VERSION_NUMBER[cell.version]}." in version, f"the prefix says {version.strip()!r}, not {cell.version}")
        code_pages = r"HKLM\System\CurrentControlSet\Control\Nls\CodePage"
        for value, expected in (("ACP", ANSI_CODE_PAGE[cell.locale]), ("OEMCP", OEM_CODE_PAGE[cell.locale])):
            found = self.reg_query(code_pages, value)
            check(found and found[1] == expected,
                  f"the {value} code page is {found}, not {expected}: is the locale {cell.locale}.UTF-8 generated?")
        found = self.reg_query("HKCU\\Control Panel\\Desktop", "LogPixels")
        check(found and int(found[1], 16) == cell.dpi, f"LogPixels is {found}, not {cell.dpi}")
        arch = self.wine("cmd", "/c", "echo %PROCESSOR_ARCHITEW6432%").stdout.decode().strip()
        check((arch == "AMD64") == (cell.architecture == "win64"),
              f"a 32-bit program's PROCESSOR_ARCHITEW6432 is {arch!r} in the {cell.architecture} prefix")
        picker = zeq_wine.has_vista_picker(self)
        check(picker == (cell.version != "winxp"),
              f"the Vista folder picker is {'registered' if picker else 'missing'} in the {cell.version} prefix")
        log(f"{self.name}: {version.strip()}, {'the Vista picker' if picker else 'the classic folder browser'}, "
            f"code pages {ANSI_CODE_PAGE[cell.locale]}/{OEM_CODE_PAGE[cell.locale]}, {cell.dpi} dpi, {cell.architecture}")

    def reg_query_view(self, key, view):
        """`reg query KEY /s` in the 32-bit or 64-bit view of the registry; None when absent."""
        result = self.wine("reg", "query", key, "/s", f"/reg:{view}")
        return result.stdout.decode("utf-8", errors="replace") if result.returncode == 0 else None

    def wintext_lines(self):
        result = self.wine("C:\\zeq-test\\wintext.exe", timeout=30)
        return result.stdout.decode("utf-8", errors="replace").splitlines()


# ------------------------------------------------------------------------------------------------
# What the windows show

def window_record(window):
    """A window's texts as the user reads them: title, class, and each visible control's class,
    text and list rows."""
    return {
        "title": window.title,
        "class": window.class_name,
        "controls": [[c.class_name, c.text] + ([c.items] if c.items else [])
                     for c in window.controls if c.visible],
    }


def window_geometry(window):
    """The window's size and its visible controls' places, in pixels, relative to the window
    (whose place on the screen is `origin`)."""
    left, top, right, bottom = window.rect
    return {
        "origin": [left, top],
        "size": [right - left, bottom - top],
        "controls": [[c.class_name, c.text, [c.rect[0] - left, c.rect[1] - top,
                                             c.rect[2] - c.rect[0], c.rect[3] - c.rect[1]]]
                     for c in window.controls if c.visible],
    }


def selected_rows(session):
    """The selected row of each list box on the screen: {handle: index}."""
    rows = {}
    for line in session.wintext_lines():
        fields = line.split("\t")
        if fields[0] == "item" and len(fields) >= 5 and fields[3] == "1":
            rows[fields[1]] = int(fields[2])
    return rows


class CellRoad(Road):
    """A road that notes the texts and sizes of every window it waits for."""

    def __init__(self, wine, record, run, shots=None, shot_names=None):
        super().__init__(wine, shots=shots, shot_names=shot_names)
        self.record = record
        self.run = run

    def note(self, label, window):
        self.record["texts"].append({"run": self.run, "window": label, **window_record(window)})
        self.record["geometry"].setdefault(label, window_geometry(window))

    def note_progress(self):
        """The progress window's size, through X: while setup.exe extracts, its windows answer no
        messages, so wintext.exe cannot list them."""
        deadline = time.monotonic() + 3
        while "progress window" not in self.record["geometry"] and time.monotonic() < deadline:
            found = self.wine.x_windows(PROGRESS_TITLE)
            rect = self.x_geometry(found[0]) if found else None
            if rect:
                left, top, right, bottom = rect
                self.record["geometry"]["progress window"] = {"origin": [left, top],
                                                              "size": [right - left, bottom - top], "controls": []}

    def wait_panel(self, panel, timeout=60, shot=True, forbid=()):
        window = super().wait_panel(panel, timeout, shot, forbid)
        self.note(panel, window)
        return window

    def wait_titled(self, title, timeout=60, class_name=None, shot=None):
        window = super().wait_titled(title, timeout, class_name, shot)
        self.note(shot or title, window)
        return window

    def watch_progress(self, until_title, timeout=150, shot=True, forbid=()):
        window = super().watch_progress(until_title, timeout, shot, forbid)
        if window is not None:
            self.note(until_title, window)
        return window

    def screenshot(self, label, window=None, rect=None):
        """The whole screen, named by the run and the window; the first crop of each window the
        documentation shows is kept in `shots`."""
        if label == "progress window":
            self.note_progress()
        path = self.wine.screenshot(f"{self.run} {label}")
        self.seen.append(label)
        name = self.shot_names.get(label)
        if self.shots and name and not (self.shots / name).exists():
            self.shots.mkdir(parents=True, exist_ok=True)
            rect = rect or self.crop_rect(window)
            crop_to_windows(path, self.shots / name, rect)
            self.record["shots"][label] = {"file": name, "rect": list(rect) if rect else None}
        return path


# ------------------------------------------------------------------------------------------------
# The four runs

def expected_rows(folders):
    """The versions list of installations of the point of sale for Portugal with "mf": the
    highest version (the first one recorded) first, then every entry."""
    rows = [list_row(folder, "mf", "06.400", True) for folder in folders]
    return [rows[0]] + rows


def versions_list(road, expected):
    """PSETUP with its list, as the run starts with installations recorded."""
    window = road.wait_panel("PSETUP")
    lists = [c for c in window.controls if c.class_name.lower() == "listbox"]
    check(len(lists) == 1, f"PSETUP shows {len(lists)} lists")
    rows = [row.rstrip() for row in lists[0].items]
    check(rows == [row.rstrip() for row in expected], f"PSETUP lists {rows}, expected {expected}")
    return window, lists[0]


def closing(road, folder):
    box = road.closing_message()
    text = message_text(box)
    check(text == closing_text(folder), f"the closing message says {text!r}, expected {closing_text(folder)!r}")
    check(box.class_name == MESSAGE_BOX_CLASS, f"the closing message is a {box.class_name} window")
    check(box.title == CLOSING_TITLE, f"the closing message is titled {box.title!r}")
    road.key(box, "Return")
    road.wait_end(30)


def check_dialog_starts(road, dialog, folder):
    initial = road.folder_in_dialog(dialog)
    check(initial == folder, f"the folder dialog starts at {initial!r}, expected {folder!r}")


def new_installation(road, folder, browse=False):
    """The wizard by keys to the folder dialog, which starts at c:\\usr\\zeq; `folder` typed (into
    the classic folder browser with `browse`); the closing message naming it."""
    dialog = road.wizard_to_folder_dialog()
    check_dialog_starts(road, dialog, TYPICAL_FOLDER)
    if browse:
        browse_for_folder(road, dialog, folder)
    else:
        type_folder(road, dialog, folder)
    closing(road, folder)


def browse_for_folder(road, dialog, folder):
    """The folder dialog's browse button opens the classic folder browser (the system has no Vista
    picker; where it opens, folder_dialog_check.exe checks), with the dialog's prompt; `folder`,
    which does not exist yet, typed into its box and Enter: the browser closes and the dialog shows
    the folder, which Enter confirms. The browser's texts go into the record apart, the other cells
    having no such window."""
    road.click_named(dialog, "Procurar...", "Button")
    browser = Road.wait_titled(road, FOLDER_TITLE, class_name=BROWSER_CLASS)
    road.record["browser"] = window_record(browser)
    texts = [c.text for c in browser.controls if c.visible]
    check(BROWSER_PROMPT in texts, f"the classic folder browser shows {texts}, not {BROWSER_PROMPT!r}")
    road.screenshot("folder browser", browser)
    edits = [c for c in browser.controls if c.class_name.lower() == "edit" and c.visible]
    check(edits, f"the classic folder browser has no box to type into: {[c.class_name for c in browser.controls]}")
    road.click(edits[0])
    xid = road.x_window_of(browser)
    road.wine.key(xid, "End", "shift+Home", "BackSpace")
    road.type_text(folder)
    browser = road.settle(browser)
    shown = [c.text for c in browser.controls if c.handle == edits[0].handle]
    check(shown == [folder], f"typed {folder!r} into the classic folder browser, it shows {shown}")
    road.screenshot("folder typed in the browser", browser)
    road.wine.key(xid, "Return")
    deadline = time.monotonic() + 15
    while any(w.title == FOLDER_TITLE and w.class_name == BROWSER_CLASS for w in road.wine.windows()):
        check(time.monotonic() < deadline, "the classic folder browser is still open after Enter")
        time.sleep(0.3)
    dialog, shown = road.wait_folder_shown(dialog, folder)
    check(shown == folder, f"the folder dialog shows {shown!r} after the classic folder browser, not {folder!r}")
    road.record["notes"].append(f"{road.run}: {folder} typed into the classic folder browser")
    road.screenshot("folder from the browser", dialog)
    road.key(dialog, "Return")


def from_the_list(road, cd, key):
    """setup.exe with c:\\usr\\zeq recorded: PSETUP lists it; `key` pressed there."""
    road.start_from_cd(cd)
    window, _ = versions_list(road, expected_rows([TYPICAL_FOLDER]))
    road.key(window, key)


def run_typical(road, cd):
    road.start_from_cd(cd)
    new_installation(road, TYPICAL_FOLDER, browse=road.wine.cell.version == "winxp")


def run_update_in_place(road, cd):
    from_the_list(road, cd, "F2")
    dialog = road.wait_folder_dialog()
    check_dialog_starts(road, dialog, TYPICAL_FOLDER)
    road.screenshot("folder kept", dialog)
    road.key(dialog, "Return")
    closing(road, TYPICAL_FOLDER)


def run_letters(road, cd):
    from_the_list(road, cd, "ctrl+c")
    new_installation(road, LETTERS_FOLDER)


def run_batch(road, cd):
    road.start_from_cd(cd)
    window, rows = versions_list(road, expected_rows([TYPICAL_FOLDER, LETTERS_FOLDER]))
    # The list has the keyboard, on its first row; two rows down is c:\Instalação.
    for index in (1, 2):
        road.key(window, "Down")
        wait_selected(road, rows, index)
    window = road.wait_panel("PSETUP", shot=False)
    road.key(window, "ctrl+o")
    dialog = road.wait_folder_dialog()
    check_dialog_starts(road, dialog, LETTERS_FOLDER)
    type_folder(road, dialog, BATCH_FOLDER)
    road.watch_progress(None, forbid=(CLOSING_TITLE,))


def wait_selected(road, rows, index, timeout=15):
    deadline = time.monotonic() + timeout
    while selected_rows(road.wine).get(rows.handle) != index:
        if time.monotonic() > deadline:
            road.screenshot("selection")
            raise TestFailure(f"row {index + 1} of the versions list is not selected after Down")
        time.sleep(0.3)


def type_folder(road, dialog, folder):
    """Types the folder into the dialog as the keyboard does, and confirms it with Enter.
    ZEQ_MATRIX_INPUT=paste pastes it from the clipboard (Ctrl+V) instead, as a user may do too."""
    if os.environ.get("ZEQ_MATRIX_INPUT") == "paste":
        dialog = paste_folder(road, dialog, folder)
        method = "pasted"
    else:
        dialog = road.type_folder_only(dialog, folder)
        method = "typed"
    road.record["notes"].append(f"{road.run}: {folder} {method}")
    road.screenshot("folder typed", dialog)
    road.key(dialog, "Return")


def paste_folder(road, dialog, folder):
    result = road.wine.wine("C:\\zeq-test\\clipboard.exe", folder.encode("utf-8").hex())
    check(result.returncode == 0, f"clipboard.exe could not put {folder!r} on the clipboard")
    road.key(dialog, "End", "shift+Home", "BackSpace")
    # Through the keyboard that has the focus (XTEST), so that Ctrl stays down.
    zeq_wine._bounded(["xdotool", "key", "ctrl+v"], 15, env=road.wine.env, check_status=False)
    dialog, shown = road.wait_folder_shown(dialog, folder)
    if shown != folder:
        raise TestFailure(f"pasted {folder!r} into the folder dialog, it shows {shown!r}")
    return dialog


# ------------------------------------------------------------------------------------------------
# What the runs left

def file_digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()[:16]


def tree_digest(wine, windows_folder):
    """{name below the folder: digest} of every file, names as the host has them."""
    folder = host_file(wine, windows_folder)
    if not folder.is_dir():
        return None
    return {str(p.relative_to(folder)): file_digest(p) for p in sorted(folder.rglob("*")) if p.is_file()}


def registrations(session):
    """The controls' marks in the registry's 32-bit view (the view the 32-bit controls write),
    with the 32-bit system folder named <system>; on a 64-bit Windows nothing may be in the 64-bit
    view."""
    cell = session.cell
    base = r"HKLM\Software\ZeqSample\Controls"
    if cell.architecture == "win64":
        stray = session.reg_query_view(base, 64)
        check(stray is None, f"the 32-bit controls registered in the 64-bit view:\n{stray}")
        text = session.reg_query_view(r"HKLM\Software\WOW6432Node\ZeqSample\Controls", 64)
    else:
        text = session.reg_query_view(base, 32)
    controls, current = {}, None
    for line in (text or "").splitlines():
        line = line.rstrip("\r")
        key = re.match(r"^HKEY_LOCAL_MACHINE\\Software\\(?:WOW6432Node\\)?ZeqSample\\Controls\\(.+)$", line,
                       re.IGNORECASE)
        if key:
            current = controls.setdefault(key.group(1).lower(), {})
            continue
        value = re.match(r"^\s{4}(.*?)\s{4}(REG_[A-Z_]+)\s{4}(.*)$", line)
        if value and current is not None:
            name, kind, data = value.groups()
            # A 32-bit module names its folder C:\windows\system32 even where it lies in syswow64.
            name = re.sub(r"^c:\\windows\\(system32|syswow64)\\", r"<system>\\", name.lower())
            data = int(data, 16) if kind == "REG_DWORD" else data.lower()
            current[name] = data
    return controls


def expected_registrations(installations):
    """The marks after `installations` runs of the install procedure on a machine that had
    neither control: the first run copies comdlg32.ocx to the system folder and registers it
    twice, every run registers both there once and its two copies in C:\\ZEQEXEmf."""
    n = installations
    return {
        "comdlg32.ocx": {"<system>\\comdlg32.ocx": n + 1, "c:\\zeqexemf\\comdlg32.ocx": n, "count": 2 * n + 1,
                         "path": "c:\\zeqexemf\\comdlg32.ocx"},
        "mvzipunz.ocx": {"<system>\\mvzipunz.ocx": n, "c:\\zeqexemf\\mvzipunz.ocx": n, "count": 2 * n,
                         "path": "c:\\zeqexemf\\mvzipunz.ocx"},
    }


def check_runtime_folder(session, cd):
    """The runtime archives' files, the support files and the controls: where a 32-bit program
    puts them on this Windows."""
    cell = session.cell
    cd = Path(cd)
    bin_folder = cd / "autorun" / "bin"
    for archive in runtime_archives("mf"):
        for name, data in archive_entries(cd / "runtimes" / archive).items():
            path = host_file(session, "c:\\" + name.replace("/", "\\"))
            check(path.is_file() and path.read_bytes() == data, f"{name} of {archive} is not in c:\\ as archived")
    folder = host_file(session, r"c:\zeqexemf")
    copies = {
        "HJXIMA32.DLL": folder / "SP2IMA32.DLL",
        "HJXTVW32.DLL": folder / "SP2TVW32.DLL",
        "HJXOCX32.DLL": folder / "SP2OCX32.DLL",
        "msvcrt.dll": host_file(session, cell.system_folder + r"\msvcrt.dll"),
        "unzip.exe": cd / "utils" / "unzip.exe",
        "msvbvm50.dll": bin_folder / "msvbvm50.dll",
        "comdlg32.ocx": bin_folder / "comdlg32.ocx",
        "mvzipunz.ocx": bin_folder / "mvzipunz.ocx",
    }
    for name, source in copies.items():
        path = folder / name
        check(path.is_file() and path.read_bytes() == source.read_bytes(),
              f"c:\\zeqexemf\\{name} is not a copy of {source}")
    for control in ("comdlg32.ocx", "mvzipunz.ocx"):
        path = host_file(session, f"{cell.system_folder}\\{control}")
        check(path.is_file() and path.read_bytes() == (bin_folder / control).read_bytes(),
              f"{control} is not in {cell.system_folder}")
        if cell.architecture == "win64":
            stray = host_file(session, f"C:\\windows\\system32\\{control}")
            check(not stray.exists(), f"the 32-bit {control} landed in the 64-bit system folder")


def check_after(session, cd, run):
    """The disk after run 1 to 4 of the cell."""
    recorded = [TYPICAL_FOLDER] + ([LETTERS_FOLDER] if run >= 3 else []) + ([BATCH_FOLDER] if run >= 4 else [])
    expected_file = b"".join(registry_record(folder) for folder in recorded)
    data = registry_file(session, "mf")
    check(data == expected_file, f"after run {run}, c:\\zeqexemf\\zeqinst.dir holds {data!r}, "
                                 f"expected {expected_file!r}")
    check(registry_file(session, "rm") is None, "an rm registry file was written")
    for folder in recorded:
        check_component(session, cd, folder)
    if run >= 3:
        names = [p.name for p in session.drive_c.iterdir()]
        check("Instalação" in names, f"c:\\Instalação is not on the disk with its letters; C: holds {sorted(names)}")
    check_runtime_folder(session, cd)
    marks = registrations(session)
    expected = expected_registrations(run)
    check(marks == expected, f"after run {run} the controls are registered as {marks}, expected {expected}")
    for folder in (TYPICAL_FOLDER, LETTERS_FOLDER):
        check(not host_file(session, folder + r"\zeqmark.txt").exists(), f"a batch ran in {folder}")
    if run >= 4:
        marker = host_file(session, BATCH_FOLDER + r"\zeqmark.txt")
        check(marker.is_file(), f"rodez.bat left no zeqmark.txt in {BATCH_FOLDER}")
        check(marker.read_bytes() == marker_of(BATCH_FOLDER),
              f"zeqmark.txt holds {marker.read_bytes()!r}, expected {marker_of(BATCH_FOLDER)!r}")


def disk_digest(session):
    """What the four runs left, in terms every cell must share."""
    marker = host_file(session, BATCH_FOLDER + r"\zeqmark.txt")
    return {
        "folders": {folder: tree_digest(session, folder)
                    for folder in (TYPICAL_FOLDER, LETTERS_FOLDER, BATCH_FOLDER, r"c:\zeqexemf")},
        "system folder": {name: file_digest(host_file(session, f"{session.cell.system_folder}\\{name}"))
                          for name in ("comdlg32.ocx", "mvzipunz.ocx")},
        "registry files": {runtime: (registry_file(session, runtime) or b"").decode("cp1252")
                           for runtime in ("mf", "rm")},
        "registrations": registrations(session),
        "batch marker": marker.read_bytes().decode("cp1252") if marker.is_file() else None,
        "drive c": sorted(p.name for p in session.drive_c.iterdir()
                          if p.name.lower() not in ("windows", "users", "programdata", "program files",
                                                    "program files (x86)", "zeq-test")),
    }


# ------------------------------------------------------------------------------------------------
# A cell

RUNS = (("1-typical", run_typical), ("2-update", run_update_in_place), ("3-letters", run_letters),
        ("4-batch", run_batch))


def cell_body(cell, out):
    def body(session):
        record = {"cell": cell.name, "texts": [], "geometry": {}, "shots": {}, "notes": [], "exit codes": []}
        shots = out / "shots"
        cd = make_full_cd(session)
        for number, (label, walk) in enumerate(RUNS, start=1):
            log(f"{cell.name}: run {label}")
            road = CellRoad(session, record, label, shots=shots, shot_names={**DOC_SHOTS, **BROWSER_SHOTS})
            walk(road, cd)
            record["exit codes"].append(road.process.returncode)
            check_after(session, cd, number)
        record["disk"] = disk_digest(session)
        (out / "cell.json").write_text(json.dumps(record, indent=1, ensure_ascii=False) + "\n",
                                                   encoding="utf-8")
    return body


def cell_test_name(cell):
    return f"matrix-{cell.name}"


def run_cell(cell):
    """Runs one cell as a test in <ZEQ_E2E_OUT>/matrix-<cell>/ (exits 0, 1 or 77)."""
    name = cell_test_name(cell)
    zeq_wine.run_test(name, cell_body(cell, zeq_wine.output_root() / name), timeout=840,
                      programs=("setup.exe", "wintext.exe", "clipboard.exe"),
                      session_class=lambda test_name, folder: CellSession(test_name, folder, cell))


# ------------------------------------------------------------------------------------------------
# Cells against each other

# The installer's own windows, laid out in pixels that follow the dpi. A message box is the
# system's own: its buttons speak the system's language ("ОК" on a Russian Windows) and its size
# follows the system's font.
SCALED_WINDOWS = ("PSETUP", "PSETACT", "PSETPAI", "PSETLNG", "folder dialog", "progress window")
# Window frames and borders are not scaled with the client area.
GEOMETRY_TOLERANCE = 5


def comparable_texts(record):
    texts = []
    for window in record["texts"]:
        window = dict(window)
        if window["class"] == MESSAGE_BOX_CLASS:
            window["controls"] = [c if c[0].lower() != "button" else [c[0], "<the system's button>"]
                                  for c in window["controls"]]
        texts.append(window)
    return texts


def differences(left, right, path=""):
    """Where two JSON values differ, as short lines."""
    if isinstance(left, dict) and isinstance(right, dict):
        lines = []
        for key in sorted(set(left) | set(right)):
            if key not in left or key not in right:
                lines.append(f"{path}/{key}: only in {'the reference' if key in right else 'this cell'}")
            else:
                lines += differences(left[key], right[key], f"{path}/{key}")
        return lines
    if isinstance(left, list) and isinstance(right, list) and len(left) == len(right):
        return [line for i, (a, b) in enumerate(zip(left, right)) for line in differences(a, b, f"{path}[{i}]")]
    return [] if left == right else [f"{path}: {left!r} where the reference has {right!r}"]


def geometry_problems(record, reference, scale, reference_scale):
    """Each window and control of the installer against the reference, scaled by the dpi."""
    problems = []
    factor = scale / reference_scale
    for label in SCALED_WINDOWS:
        mine, theirs = record["geometry"].get(label), reference["geometry"].get(label)
        if mine is None or theirs is None:
            problems.append(f"{label}: not measured in {'this cell' if mine is None else 'the reference'}")
            continue
        pairs = [("the window", mine["size"], theirs["size"])]
        if len(mine["controls"]) != len(theirs["controls"]):
            problems.append(f"{label}: {len(mine['controls'])} controls, the reference {len(theirs['controls'])}")
        for control, other in zip(mine["controls"], theirs["controls"]):
            pairs.append((f"{control[0]} {control[1]!r}", control[2], other[2]))
        for what, values, others in pairs:
            expected = [round(v * factor) for v in others]
            if any(abs(a - b) > GEOMETRY_TOLERANCE for a, b in zip(values, expected)):
                problems.append(f"{label}, {what}: {values}, expected about {expected} "
                                f"({others} of the reference times {factor:g})")
    return problems


# The windows whose pictures are compared, by the label of their screenshot and of their sizes.
PICTURES = (("component window", "PSETACT"), ("main window", "PSETUP"), ("folder dialog", "folder dialog"))
# A button's or edit box's ink (its text, or its picture) is measured inside its border, which is
# not scaled.
PICTURE_INSET = 3
# A small font is drawn from its hinted or bitmap strikes, a large one smoothly: the text of the
# system's Tahoma at 144 dpi is about 1.7 times as wide as at 96 dpi, not exactly 1.5. A text
# left at its 96-dpi size (1.0) or scaled twice (2.25) is far outside.
INK_TOLERANCE = 0.2
# Root-mean-square difference of a panel's bitmap and the one at the other size brought to the
# same size: about 0.04 when the bitmap is scaled smoothly, 0.15 with the focus frame around it.
BITMAP_DIFFERENCE = 0.1


def _magick(*arguments):
    return zeq_wine._bounded(list(arguments), 60, check_status=False)


def control_crop(shot, shot_rect, window_origin, control_rect, inset, target):
    left = window_origin[0] - shot_rect[0] + control_rect[0] + inset
    top = window_origin[1] - shot_rect[1] + control_rect[1] + inset
    width, height = control_rect[2] - 2 * inset, control_rect[3] - 2 * inset
    _magick("convert", str(shot), "-crop", f"{width}x{height}+{left}+{top}", "+repage", str(target))
    return width, height


def ink_size(path):
    """The width and height of what is drawn on the crop's background (its corner colour)."""
    result = _magick("convert", str(path), "-fuzz", "12%", "-trim", "-format", "%w %h", "info:")
    width, height = result.stdout.decode().split()
    return int(width), int(height)


def picture_difference(path, reference_path, size):
    resized = Path(str(path) + ".resized.png")
    _magick("convert", str(path), "-resize", f"{size[0]}x{size[1]}!", str(resized))
    result = _magick("compare", "-metric", "RMSE", str(reference_path), str(resized), "null:")
    return float(result.stderr.decode().split("(")[1].split(")")[0])


def picture_problems(cell, record, reference_cell, reference):
    """What the screenshots show: each text of the installer's windows drawn as large as the dpi
    asks (its ink one and a half times as wide and as high at 144 dpi), each bitmap of a panel the
    same picture, brought to the other size."""
    problems = []
    factor = cell.scale / reference_cell.scale
    work = zeq_wine.output_root() / cell_test_name(cell) / "pictures"
    work.mkdir(parents=True, exist_ok=True)
    for shot_label, label in PICTURES:
        mine, theirs = record["shots"].get(shot_label), reference["shots"].get(shot_label)
        if not mine or not theirs or not mine["rect"] or not theirs["rect"]:
            problems.append(f"{shot_label}: no screenshot to compare")
            continue
        my_shot = zeq_wine.output_root() / cell_test_name(cell) / "shots" / mine["file"]
        their_shot = zeq_wine.output_root() / cell_test_name(reference_cell) / "shots" / theirs["file"]
        my_geometry, their_geometry = record["geometry"][label], reference["geometry"][label]
        panel = label != "folder dialog"
        for index, (control, other) in enumerate(zip(my_geometry["controls"], their_geometry["controls"])):
            kind, text = control[0].lower(), control[1]
            if kind not in ("static", "button", "edit") or (kind != "button" and not text):
                continue
            what = f"{shot_label}, {control[0]} {text!r}"
            my_crop, their_crop = work / f"{label}-{index}.png", work / f"{label}-{index}-reference.png"
            inset = 0 if kind == "static" else PICTURE_INSET
            control_crop(my_shot, mine["rect"], my_geometry["origin"], control[2], round(inset * cell.scale), my_crop)
            size = control_crop(their_shot, theirs["rect"], their_geometry["origin"], other[2],
                                round(inset * reference_cell.scale), their_crop)
            if panel and kind == "button":
                difference = picture_difference(my_crop, their_crop, size)
                if difference > BITMAP_DIFFERENCE:
                    problems.append(f"{what}: the bitmap differs from the reference's by {difference:.3f}")
            else:
                ink, their_ink = ink_size(my_crop), ink_size(their_crop)
                expected = [round(v * factor) for v in their_ink]
                if any(abs(a - b) > max(3, INK_TOLERANCE * b) for a, b in zip(ink, expected)):
                    problems.append(f"{what}: its text is drawn {ink[0]}x{ink[1]}, expected about "
                                    f"{expected[0]}x{expected[1]} ({their_ink[0]}x{their_ink[1]} times {factor:g})")
    return problems


def compare(records):
    """{cell: problems} for records {cell: record}, against the reference cell (the first one at
    96 dpi when the reference is not among them)."""
    cells = list(records)
    reference = REFERENCE if REFERENCE in records else next((c for c in cells if c.dpi == 96), cells[0])
    base = records[reference]
    results = {}
    for cell in cells:
        record = records[cell]
        problems = [f"disk {line}" for line in differences(record["disk"], base["disk"])]
        problems += [f"exit codes {line}" for line in differences(record["exit codes"], base["exit codes"])]
        problems += [f"texts {line}" for line in differences(comparable_texts(record), comparable_texts(base))]
        problems += geometry_problems(record, base, cell.scale, reference.scale)
        if not problems:
            problems += picture_problems(cell, record, reference, base)
        results[cell] = problems
    return reference, results


def load_records(cells):
    records, missing = {}, []
    for cell in cells:
        path = zeq_wine.output_root() / cell_test_name(cell) / "cell.json"
        if path.is_file():
            records[cell] = json.loads(path.read_text(encoding="utf-8"))
        else:
            missing.append(cell)
    return records, missing


def compare_command(names):
    cells = [Cell.parse(name) for name in names]
    if not (zeq_wine.windows_build_dir() / "setup.exe").is_file():
        log("setup.exe is not built: no cells to compare")
        return zeq_wine.skipped_status()
    records, missing = load_records(cells)
    if missing:
        log(f"no record of the cells {[c.name for c in missing]} (did they pass?)")
        return 1
    reference, results = compare(records)
    status = 0
    for cell, problems in results.items():
        if problems:
            status = 1
            log(f"{cell.name} differs from {reference.name}:")
            for line in problems[:40]:
                log(f"  {line}")
        else:
            log(f"{cell.name}: the same as {reference.name}")
    return status


# ------------------------------------------------------------------------------------------------
# The whole matrix (scripts/matrix)

def run_cells_in_parallel(cells, jobs):
    """Each cell in a process of its own; returns {cell: (exit code, seconds, last lines)}."""
    results = {}

    def one(cell):
        started = time.monotonic()
        log_path = zeq_wine.output_root() / f"{cell_test_name(cell)}.log"
        with open(log_path, "wb") as output:
            status = subprocess.run([sys.executable, str(Path(__file__).resolve()), "cell", cell.name],
                                    stdout=output, stderr=subprocess.STDOUT, timeout=1200).returncode
        lines = log_path.read_text(encoding="utf-8", errors="replace").splitlines()
        failure = [line for line in lines if "FAILED" in line]
        return cell, status, time.monotonic() - started, failure[-1] if failure else ""

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for cell, status, seconds, failure in pool.map(one, cells):
            log(f"{cell.name}: {'passed' if status == 0 else 'skipped' if status == 77 else 'FAILED'} "
                f"({seconds:.0f} s) {failure}")
            results[cell] = (status, seconds, failure)
    return results


def keep_doc_screenshots(target):
    """The installer's windows at 96 and 144 dpi, from the two Portuguese Windows 10 cells, and the
    classic folder browser of the Windows XP cell."""
    target.mkdir(parents=True, exist_ok=True)
    shots = zeq_wine.output_root() / cell_test_name(Cell("win32", "winxp", "pt_PT", 96)) / "shots"
    for name in BROWSER_SHOTS.values():
        if (shots / name).is_file():
            shutil.copyfile(shots / name, target / f"classic-folder-browser-{name}")
            log(f"kept {target / f'classic-folder-browser-{name}'}")
    for dpi in DPIS:
        shots = zeq_wine.output_root() / cell_test_name(Cell("win32", "win10", "pt_PT", dpi)) / "shots"
        for old in target.glob(f"dpi-{dpi}-*.png"):
            old.unlink()
        for name in DOC_SHOTS.values():
            if (shots / name).is_file():
                shutil.copyfile(shots / name, target / f"dpi-{dpi}-{name}")
                log(f"kept {target / f'dpi-{dpi}-{name}'}")


def git_commit():
    """The commit the cells ran on, and whether the source differed from it (docs/ aside, which the
    matrix writes)."""
    result = subprocess.run(["git", "-C", str(REPOSITORY), "log", "-1", "--format=%h"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    commit = result.stdout.decode(errors="replace").strip()
    changed = subprocess.run(["git", "-C", str(REPOSITORY), "diff", "--quiet", "HEAD", "--", ".", ":!docs"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0
    return f"commit `{commit}`" + (" with changes not committed" if changed else "")


REPORT_HEAD = """# Compatibility: the same installer on every Windows

setup.exe is one 32-bit program for every Windows from Windows XP SP3 (and its point-of-sale
edition) on: XP SP3, Vista, 7, 8.1, 10 and 11, 32-bit or 64-bit, whatever the machine's code page
and screen scaling. Its texts and files are Windows-1252, it calls Windows through the
wide-character functions only, it imports only functions that XP SP3 exports (`unit.xp_imports`,
tools/xp_exports/README.md) and looks the newer ones up at run time, and its folder dialog opens
the Vista folder picker where the system has it and the classic folder browser where it does not.
The matrix of `tests/e2e/matrix` checks that under Wine.

| Axis | Values | How the prefix is set |
|---|---|---|
| Windows | 32-bit, 64-bit | `WINEARCH=win32` / `win64` (Debian's `wine64`); in the 64-bit prefix setup.exe runs under WoW64 |
| Version | Windows 7, Windows 10; and two cells more, 32-bit, pt_PT, 96 dpi: Windows XP SP3 and Vista | `HKCU\\Software\\Wine` `Version` = `win7` / `win10` / `winxp` / `vista`; in the XP cell the Vista picker's class registration (`CLSID_FileOpenDialog`, `HKLM\\Software\\Classes\\CLSID\\{DC1C5A9C-E88A-4dde-A5A1-60F82A20AEF7}`) is taken out of the prefix, as XP has none |
| Locale | pt_PT, ru_RU, zh_CN | `LANG` and `LC_ALL` of every Wine process (`<locale>.UTF-8`): ANSI code page 1252, 1251, 936; OEM 850, 866, 936 |
| Screen | 96 dpi, 144 dpi | `LogPixels` in `HKCU\\Control Panel\\Desktop` and in Wine's `Hardware Profiles\\Current\\Software\\Fonts` |

Before a cell starts it checks that its prefix is what it asked for: the version `ver` reports,
both code pages, the dpi, for a 32-bit program `PROCESSOR_ARCHITEW6432`, and that the Vista picker
is registered everywhere but in the XP cell.

## What a cell does

Each cell is a fresh prefix of its own, which walks four runs of setup.exe from the full sample
CD, by keys as a user would:

1. the typical road: Alt+P, Alt+P, Alt+M, c:\\usr\\zeq, the closing message; in the XP cell the
   folder goes through the classic folder browser: its button "Procurar...", c:\\usr\\zeq typed into
   the browser's box (a folder that does not exist yet), Enter, and the folder dialog shows it;
2. the update in place: PSETUP lists c:\\usr\\zeq, F2, the folder dialog keeps it, the closing message;
3. a folder with Windows-1252 letters: Ctrl+C in PSETUP, the wizard, c:\\Instalação typed into the
   folder dialog (it starts at c:\\usr\\zeq), the closing message naming c:\\Instalação;
4. PSETUP lists c:\\Instalação; Down, Down, Ctrl+O; the folder dialog starts at c:\\Instalação; the
   user types C:\\ZEQ, and the configuration batch runs there.

After every run the cell checks the disk: every file of the archives byte for byte in the three
folders (c:\\Instalação created with its letters, and the archive's own `Instalação.txt`), the
runtime folder, the registry file byte for byte (c:\\Instalação as the Windows-1252 bytes `e7 e3`;
the second run rewrites its record in place), the two controls where a 32-bit program puts them
(`C:\\windows\\syswow64` on a 64-bit Windows, nothing in the 64-bit `system32`) and their
registration counts in the 32-bit view of the registry (`HKLM\\Software\\WOW6432Node\\ZeqSample`
on a 64-bit Windows, and nothing in the 64-bit view), and the batch marker.

Then every cell is compared with the reference cell:

- the same disk (a digest of every file, the registry files, the registrations with the system
  folder named as the 32-bit program names it, the marker) and the same exit codes;
- the same texts in every window and message box, read through wintext.exe: panel fields, list
  rows, folder dialog, closing message;
- at 144 dpi, every window and control of the installer (the panels, the folder dialog, the
  progress window) one and a half times its size and place at 96 dpi, within the few pixels of
  the window frame; in the screenshots, every text drawn about one and a half times as wide and
  high, and every panel bitmap the same picture as at 96 dpi brought to that size (scaled
  smoothly: a bitmap left at its size, or a text at its 96-dpi size, fails).

A message box is the system's own: its button speaks the system's language (OK, ОК, 确定) and its
size follows the system's font, so the comparison leaves those two out; its title and text are
compared.

`scripts/test` runs seven cells (every value of every axis of the 24, and every pair of values of
two axes, at least once, and the XP cell, the only one where the classic folder browser is walked
through setup.exe) and their comparison, as the CTest tests `e2e.matrix.*`, and the check of the
built exe's version resource, icon, manifest and the system version in its header, 5.1, which
XP's loader requires (`e2e.exe_resources`). `scripts/matrix` runs all 26 cells in parallel and
writes this page, stamped with the commit it ran on, and the screenshots below.

```
scripts/matrix                  # every cell, this page and docs/screenshots/dpi-*.png, classic-*.png
scripts/matrix --cells subset   # the seven cells of scripts/test
ZEQ_WINDOWS_BUILD_DIR=build/windows python3 tests/e2e/matrix/zeq_matrix.py cell win64-win10-ru_RU-144
```

## What the cells have shown

- setup.exe gives the same result on every Windows of the matrix: no text, file name or registry
  byte depends on the code page, and the two 32-bit controls land in the 32-bit system folder and
  registry view of a 64-bit Windows.
- Under WoW64, Wine names a 32-bit control in `syswow64` by the path the program used,
  `C:\\windows\\system32\\comdlg32.ocx`, in its own registration.
- The X keyboard has no key of its own for "ã" or "ç": xdotool would lend such a letter a free
  key for the moment it types it, and Wine, under load, translated the key after it was taken
  back and lost the letter, in any locale. Every test's X server now gives the accented letters
  keys of their own before Wine starts (`give_keys_to_letters` in tests/e2e/zeq_wine.py); the
  column Folders says how the folders went in (typed, or pasted with ZEQ_MATRIX_INPUT=paste).
- Wine has no Chinese font under Xvfb: the button 确定 of the closing message is drawn as two
  boxes in the zh_CN cells. The installer's own texts are Latin and drawn in every locale.
- At 96 dpi the screenshots of the panels and the folder dialog are the same pixels in every
  pt_PT and ru_RU cell. In zh_CN the window captions and the folder dialog's texts are drawn in
  the system font Wine picks for that locale (another face, in the same places); the panels'
  own fonts and bitmaps are the same pixels there too.

## Windows XP and Vista

Wine exports every function of every Windows, so a cell cannot show what XP's loader would refuse:
that is the import check's part (`unit.xp_imports` fails on any import that is not in the lists
of what XP SP3 exports, tools/xp_exports). What the cells show is the installer on the system
versions XP and Vista report, with the services XP offers: in the XP cell the classic folder
browser, opened at the nearest existing folder of the one in the dialog, titled as the dialog,
with the dialog's prompt, and a folder typed into it that does not exist yet handed back to the
dialog, whose checks (length, Windows-1252, a whole path) then apply as to a typed folder. Every
other run of the XP cell and every run of the Vista cell types the folders, and both cells leave
the same disk and show the same texts as the reference cell. The browser's own texts (Wine's,
in the system's language) are kept apart in the cell's record, since no other cell has it.

The classic folder browser in the XP cell (`docs/screenshots/classic-folder-browser-*.png`):

| | | |
|---|---|---|
| ![](screenshots/classic-folder-browser-1-opened.png) | ![](screenshots/classic-folder-browser-2-folder-typed.png) | ![](screenshots/classic-folder-browser-3-folder-dialog-after.png) |
| Opened by "Procurar..." | c:\\usr\\zeq typed into its box | The folder dialog after Enter |

## Both sizes

The win32, Windows 10, pt_PT cells at 96 and 144 dpi (`docs/screenshots/dpi-96-*.png`,
`dpi-144-*.png`):

| 96 dpi | 144 dpi |
|---|---|
| ![](screenshots/dpi-96-1-component-window.png) | ![](screenshots/dpi-144-1-component-window.png) |
| ![](screenshots/dpi-96-2-versions-list.png) | ![](screenshots/dpi-144-2-versions-list.png) |
| ![](screenshots/dpi-96-3-folder-dialog.png) | ![](screenshots/dpi-144-3-folder-dialog.png) |
| ![](screenshots/dpi-96-4-progress-window.png) | ![](screenshots/dpi-144-4-progress-window.png) |
| ![](screenshots/dpi-96-5-closing-message.png) | ![](screenshots/dpi-144-5-closing-message.png) |
"""


def input_summary(cell):
    """How the cell's three folders went into the folder dialog: typed, or pasted."""
    records, _ = load_records([cell])
    if cell not in records:
        return "-"
    notes = records[cell].get("notes", [])
    pasted = [note.split(": ", 1)[1].rsplit(" ", 1)[0] for note in notes if note.endswith(" pasted")]
    return "typed" if not pasted else f"pasted {', '.join(pasted)}"


def write_report(path, cells, runs, reference, comparison, seconds):
    lines = [REPORT_HEAD, "## Latest results", ""]
    passed = sum(1 for c in cells if runs[c][0] == 0 and not comparison.get(c))
    lines.append(f"{datetime.date.today().isoformat()}, {zeq_wine._wine_version()}, {git_commit()}: "
                 f"**{passed} of {len(cells)} cells pass** ({seconds / 60:.0f} minutes). Reference cell: "
                 f"`{reference.name if reference else '-'}`.")
    lines += ["", "| Cell | Windows | Version | Locale | dpi | Runs | Same as the reference | Folders | Time |",
              "|---|---|---|---|---|---|---|---|---|"]
    for cell in cells:
        status, duration, failure = runs[cell]
        result = "passed" if status == 0 else "skipped" if status == 77 else "FAILED"
        if cell not in comparison:
            same = "-"
        elif comparison[cell]:
            same = f"no: {len(comparison[cell])} differences"
        else:
            same = "yes"
        arch = "64-bit" if cell.architecture == "win64" else "32-bit"
        lines.append(f"| `{cell.name}` | {arch} | {VERSION_NUMBER[cell.version]} | {cell.locale} | {cell.dpi} | "
                     f"{result} | {same} | {input_summary(cell)} | {duration:.0f} s |")
    failures = [(c, runs[c][2]) for c in cells if runs[c][0] not in (0, 77)]
    differing = [(c, comparison[c]) for c in cells if comparison.get(c)]
    if failures or differing:
        lines += ["", "### What went wrong", ""]
        for cell, failure in failures:
            lines.append(f"- `{cell.name}`: {failure.split('FAILED:', 1)[-1].strip() or 'failed'} "
                         f"(screenshots in build/matrix/{cell_test_name(cell)}/)")
        for cell, problems in differing:
            lines.append(f"- `{cell.name}` differs from `{reference.name}`:")
            lines += [f"  - {problem}" for problem in problems[:20]]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    log(f"wrote {path}")


def run_command(options):
    cells = FULL if options.cells == "full" else SUBSET if options.cells == "subset" else \
        [Cell.parse(name) for name in options.cells.split(",")]
    if not (zeq_wine.windows_build_dir() / "setup.exe").is_file():
        log(f"setup.exe is not built in {zeq_wine.windows_build_dir()}")
        return 1
    started = time.monotonic()
    for architecture in sorted({c.architecture for c in cells}):
        if zeq_wine.make_template_as_wine_user(architecture) != 0:
            log(f"no {architecture} template prefix")
            return 1
    runs = run_cells_in_parallel(cells, options.jobs)
    records, _ = load_records([c for c in cells if runs[c][0] == 0])
    reference, comparison = compare(records) if records else (None, {})
    for cell, problems in comparison.items():
        for line in problems[:10]:
            log(f"{cell.name}: {line}")
    if options.report:
        write_report(options.report, cells, runs, reference, comparison, time.monotonic() - started)
    if options.screenshots:
        keep_doc_screenshots(options.screenshots)
    ok = all(runs[c][0] == 0 for c in cells) and not any(comparison.values())
    log(f"matrix: {'every cell passed and matches' if ok else 'FAILED'}")
    return 0 if ok else 1


def main(arguments=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    one = commands.add_parser("cell", help="one cell, as a test")
    one.add_argument("name")
    against = commands.add_parser("compare", help="the records of cells against each other")
    against.add_argument("names", nargs="+")
    template = commands.add_parser("template", help="makes the template prefix of that Windows afresh")
    template.add_argument("architecture", choices=ARCHITECTURES)
    listing = commands.add_parser("cells", help="the names of the cells of the subset or of the full matrix")
    listing.add_argument("which", choices=("subset", "full"))
    every = commands.add_parser("run", help="cells in parallel, then their comparison")
    every.add_argument("--cells", default="full", help="full, subset, or cell names separated by commas")
    every.add_argument("--jobs", type=int, default=6)
    every.add_argument("--report", type=Path)
    every.add_argument("--screenshots", type=Path)
    options = parser.parse_args(arguments)
    if options.command == "cell":
        run_cell(Cell.parse(options.name))
        return 0
    if options.command == "compare":
        return compare_command(options.names)
    if options.command == "template":
        if not (zeq_wine.windows_build_dir() / "setup.exe").is_file():
            log("setup.exe is not built: no template prefix made, and no cell can run")
            return zeq_wine.skipped_status()
        return zeq_wine.make_template_as_wine_user(options.architecture)
    if options.command == "cells":
        print(" ".join(c.name for c in (SUBSET if options.which == "subset" else FULL)))
        return 0
    return run_command(options)


if __name__ == "__main__":
    sys.exit(main())
