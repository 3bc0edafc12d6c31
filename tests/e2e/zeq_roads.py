"""Roads through the installer under Wine, shared by the end-to-end tests, the compatibility
matrix, the benchmarks under Wine and the demo (zeq_demo.py).

A road is what a user does: start setup.exe from D:\\autorun\\bin of the full sample CD, pick the
component, the country and the runtime by keys (Alt+P, Alt+P, Alt+M) or by clicks on the icons,
type the folder into "Indique Directório Instalação", and answer the closing message "Fim da
Instalação". The helpers wait for each window, keep a screenshot of it, and afterwards read what
the run left: the files of the archives, the runtime folder, the registry files byte for byte,
the registered controls and the marker of the configuration batch.
"""

import re
import shutil
import subprocess
import sys
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from zeq_wine import (REPOSITORY, Skip, TestFailure, _bounded, _die_with_parent, _unescape,  # noqa: E402
                      check, log, windows_build_dir)

# The members the installer offers, from its own tables (src/ui/choice_tables.h), read when
# first asked for: the matrix lists its cells before anything is built.
sys.path.insert(0, str(REPOSITORY / "tools" / "sample_cd"))
import choice_tables  # noqa: E402

MAIN_TITLE = "ZEQ-Software (Setup)"
FOLDER_TITLE = "Indique Directório Instalação"
CLOSING_TITLE = "Fim da Instalação"
CANCEL_TITLE = "Cancelamento da Instalação"
REPEAT_TITLE = "Não indicou directório de Instalação"
ERROR_TITLE = "ZEQ-Software      Erro de Instalação"
PROGRESS_TITLE = "A instalar ZEQ-Software"
MESSAGE_BOX_CLASS = "#32770"

TYPICAL_FOLDER = r"c:\usr\zeq"


def panel_fields(panel):
    """Every panel window has the same title; the fields on it tell which one it is."""
    tables = choice_tables.load()
    return {
        "PSETACT": tuple(component.icon for component in tables.components),
        "PSETPAI": tuple(country.icon for country in tables.countries),
        "PSETLNG": ("ICON-VER",) + tuple(runtime.icon for runtime in tables.runtimes),
        "PSETRUN": tuple(runtime.icon for runtime in tables.runtimes),
    }[panel]


PANEL_NAMES = {
    "PSETUP": "main window",
    "PSETACT": "component window",
    "PSETPAI": "country window",
    "PSETLNG": "language window",
    "PSETRUN": "runtime window",
}


def closing_text(folder, component="pos"):
    lead = 'Deve executar "Rodez" na Pasta "' if component == "pos" else 'Deve executar "Zeq" na Pasta "'
    return f'{lead}{folder}" para configurar Instalação.'


def registry_record(folder, version="06.400", pos=True):
    """One 80-byte line of a registry file, as the installer writes it."""
    entry = folder.encode("cp1252")
    check(len(entry) <= 69, f"{folder!r} does not fit a registry line")
    return version.encode("ascii") + entry.ljust(69, b" ") + (b"pos" if pos else b"   ") + b"\r\n"


BLANK_RECORD = b" " * 78 + b"\r\n"


def list_row(folder, runtime, version, pos):
    """A row of the versions list: folder (40), blank, "X" for a point of sale, two blanks, the
    runtime's name, the version as " 6.400"."""
    name = choice_tables.runtime(runtime).name
    shown = version.lstrip("0").rjust(6) if version.startswith("0") else version
    return f"{folder[:40]:<40} {'X' if pos else ' '}  {name}{shown}"


def component_archives(component, runtime, digit, version="640"):
    """The archives of a component in the order the installer extracts them."""
    kind = choice_tables.runtime(runtime).archive_type
    first = f"pos{version}_1.{kind}" if component == "pos" else f"zeq{version}_1.{kind}"
    names = [first, f"zeq{version}_2.{kind}", f"zeq{version}_3.{kind}", f"emp0{version}{digit}.{kind}"]
    if component == "pos":
        names += [f"pos0{version}{digit}.{kind[0]}1@", f"fac0{version}{digit}.{kind[0]}1@",
                  f"fac0{version}{digit}.{kind[0]}2@", f"fac0{version}{digit}.{kind[0]}3@"]
    return names


def runtime_archives(runtime):
    executables = choice_tables.runtime(runtime).executables_archive
    return ([f"zeqexe{runtime}.ex@"] if executables else []) + [f"zeqexe{runtime}.co@"]


# ------------------------------------------------------------------------------------------------
# The sample CD

def cd_parts_dir():
    return windows_build_dir() / "cd-parts"


def make_full_cd(wine, folder=None, damage=None, newer=False):
    """The full sample CD (every edition, runtime archives, stand-ins) in the test's folder;
    `newer`: a later pressing, every file the installer copies or extracts changed."""
    parts = cd_parts_dir()
    if not (parts / "comdlg32.ocx").is_file():
        raise Skip(f"the sample CD's parts are not built in {parts} (target cd_parts)")
    folder = Path(folder or wine.folder / "cd")
    command = [sys.executable, str(REPOSITORY / "tools" / "sample_cd" / "make_sample_cd.py"),
               "--setup", str(wine.setup_exe), "--parts", str(parts), "--out", str(folder)]
    if damage:
        command += ["--damage", damage]
    if newer:
        command += ["--newer"]
    result = _bounded(command, 180, check_status=False)
    if result.returncode != 0:
        raise RuntimeError(f"make_sample_cd.py failed: {result.stderr.decode(errors='replace')}")
    log(result.stdout.decode().strip())
    return folder


def archive_names(path):
    """The names of the files in a zip archive, without reading their data."""
    with zipfile.ZipFile(path) as archive:
        return [info.filename for info in archive.infolist() if not info.is_dir()]


def archive_entries(path):
    """The files of a zip archive: name (as extracted, "/" separated) to bytes."""
    with zipfile.ZipFile(path) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist() if not info.is_dir()}


# ------------------------------------------------------------------------------------------------
# Windows on screen

def panel_of(window):
    """The panel a window of the installer shows, from its fields; None for any other window."""
    if window.title != MAIN_TITLE or window.class_name == MESSAGE_BOX_CLASS:
        return None
    if any(c.class_name.lower() == "listbox" for c in window.controls):
        return "PSETUP"
    names = set(window.texts("Button"))
    for panel in ("PSETACT", "PSETPAI", "PSETLNG", "PSETRUN"):
        if all(field in names for field in panel_fields(panel)):
            return panel
    return None


def control_named(window, text, class_name=None):
    for control in window.controls:
        if control.text.replace("&", "") == text and (class_name is None or
                                                     control.class_name.lower() == class_name.lower()):
            return control
    raise TestFailure(f"{window.title!r} has no control {text!r}; it has "
                      f"{[(c.class_name, c.text) for c in window.controls]}")


def message_text(window):
    return "\n".join(t for t in window.texts("Static") if t)


class Road:
    """One run of setup.exe, walked like a user: waits, screenshots, keys and clicks."""

    def __init__(self, wine, shots=None, shot_names=None):
        self.wine = wine
        self.shots = Path(shots) if shots else None  # cropped screenshots kept here as well
        self.shot_names = shot_names or {}
        self.seen = []  # labels of the windows met, in order
        self.process = None

    # -- starting ---------------------------------------------------------------------------------

    def start_from_cd(self, cd, stderr_path=None, extra_env=None):
        """setup.exe from D:\\autorun\\bin of `cd`, mapped as drive D:."""
        self.wine.map_drive("d", cd)
        return self.start_in(Path(cd) / "autorun" / "bin", stderr_path, extra_env)

    def start_in(self, folder, stderr_path=None, extra_env=None, first_title=MAIN_TITLE):
        """setup.exe of that host folder (inside a drive of the prefix) with it as current folder."""
        env = dict(self.wine.env, **(extra_env or {}))
        stderr = open(stderr_path, "ab") if stderr_path else self.wine.log_file
        self.process = subprocess.Popen(["wine", "setup.exe"], cwd=str(folder), env=env,
                                        stdout=self.wine.log_file, stderr=stderr,
                                        preexec_fn=_die_with_parent)
        if stderr_path:
            stderr.close()
        self.wine.processes.append(self.process)
        self.wine.setup_process = self.process
        # wintext.exe started while setup.exe makes its first window can wait until setup.exe
        # ends: the first look at the screen is through X. No title: the caller looks itself.
        if first_title:
            self.wine.wait_window(first_title, timeout=60, process=self.process)
        return self.process

    # -- reading the screen -----------------------------------------------------------------------

    def setup_windows(self):
        """The visible top-level windows of the prefix (setup.exe's and those of the programs it
        starts), with the foreground window's handle."""
        windows = self.wine.windows()
        return windows, self.wine.focus[0]

    def wait_for(self, describe, find, timeout=60, forbid=(), error_fails=True):
        """Polls the windows until `find(windows, foreground)` gives something; fails at once on
        a window titled as in `forbid`, on the installer's error message (unless that is what
        is awaited) or when setup.exe ends."""
        deadline = time.monotonic() + timeout
        while True:
            windows, foreground = self.setup_windows()
            found = find(windows, foreground)
            if found:
                return found
            came = [w for w in windows if w.title in forbid]
            if came:
                self.screenshot("unexpected window", came[0])
                raise TestFailure(f"waiting for {describe}, {came[0].title!r} came: {message_text(came[0])!r}")
            errors = [w for w in windows if w.title == ERROR_TITLE]
            if errors and error_fails:
                self.screenshot("unexpected error")
                raise TestFailure(f"waiting for {describe}, the installer said: {message_text(errors[0])!r}")
            if self.process is not None and self.process.poll() is not None:
                raise TestFailure(f"setup.exe ended (exit code {self.process.returncode}) before {describe}; "
                                  f"on screen: {[w.title for w in windows]}")
            if time.monotonic() > deadline:
                self.screenshot(f"no {describe}")
                raise TestFailure(f"no {describe} within {timeout} s; on screen: "
                                  f"{[(w.title, panel_of(w)) for w in windows]}")
            time.sleep(0.3)

    def wait_panel(self, panel, timeout=60, shot=True, forbid=()):
        """The panel's window once it is the window waiting for the user."""
        def find(windows, foreground):
            for w in windows:
                if w.handle == foreground and w.enabled and panel_of(w) == panel:
                    return w
            return None
        window = self.wait_for(f"the {PANEL_NAMES[panel]} ({panel})", find, timeout, forbid=forbid)
        if shot:
            window = self.settle(window)
            self.screenshot(PANEL_NAMES[panel], window)
        return window

    def wait_titled(self, title, timeout=60, class_name=None, shot=None):
        def find(windows, foreground):
            for w in windows:
                if w.title == title and (class_name is None or w.class_name == class_name):
                    return w
            return None
        window = self.wait_for(repr(title), find, timeout, error_fails=title != ERROR_TITLE)
        window = self.settle(window)
        if shot:
            self.screenshot(shot, window)
        return window

    def settle(self, window):
        """Lets the window finish drawing; returns it as listed again."""
        time.sleep(0.6)
        windows, _ = self.setup_windows()
        for w in windows:
            if w.handle == window.handle:
                return w
        return window

    def screenshot(self, label, window=None, rect=None):
        """The whole screen in the test's folder; with `shots`, also the installer's windows
        (or `rect`) cropped, under the name `shot_names` gives the label."""
        path = self.wine.screenshot(label)
        self.seen.append(label)
        if self.shots and label in self.shot_names:
            self.shots.mkdir(parents=True, exist_ok=True)
            target = self.shots / self.shot_names[label]
            crop_to_windows(path, target, rect or self.crop_rect(window))
            log(f"kept {target}")
        return path

    def crop_rect(self, window):
        windows, _ = self.setup_windows()
        if window is None:
            return None
        rects = [window.rect]
        # A dialog or message box is shown over its owner: keep both in the picture.
        if window.title != MAIN_TITLE:
            rects += [w.rect for w in windows if w.pid == window.pid and w.title == MAIN_TITLE and w.visible]
        left = max(0, min(r[0] for r in rects))
        top = max(0, min(r[1] for r in rects))
        right = max(r[2] for r in rects)
        bottom = max(r[3] for r in rects)
        return left, top, right, bottom

    # -- acting -----------------------------------------------------------------------------------

    def x_window_of(self, window):
        """The X window that shows a Windows window (found by title and position)."""
        found = self.wine.x_windows(window.title)
        for xid in found:
            rect = self.x_geometry(xid)
            if rect and rect[:2] == tuple(window.rect[:2]):
                return xid
        if found:
            return found[-1]
        raise TestFailure(f"no X window for {window.title!r} at {window.rect[:2]}")

    def key(self, window, *keys):
        self.wine.key(self.x_window_of(window), *keys)

    def type_text(self, text):
        """Types into the window that has the keyboard, as the keyboard does it (XTEST): keys sent
        to a window lose their Shift (":" arrives as ";")."""
        _bounded(["xdotool", "type", "--delay", "30", text], 60, env=self.wine.env, check_status=False)

    def click(self, control):
        """A left click in the middle of a control, as the mouse does it."""
        left, top, right, bottom = control.rect
        x, y = (left + right) // 2, (top + bottom) // 2
        # No --sync: it waits for the pointer to move, forever when it is there already (two
        # buttons in the same place one after the other).
        _bounded(["xdotool", "mousemove", str(x), str(y)], 15, env=self.wine.env, check_status=False)
        time.sleep(0.3)
        _bounded(["xdotool", "click", "1"], 15, env=self.wine.env, check_status=False)

    def click_named(self, window, text, class_name=None):
        self.click(control_named(window, text, class_name))

    # -- the steps of the roads -------------------------------------------------------------------

    def choose(self, panel, field, alt_key, by_click, shot=True):
        """In `panel`, chooses `field` by its Alt key or by a click on its icon."""
        window = self.wait_panel(panel, shot=shot)
        if by_click:
            self.click_named(window, field, "Button")
        else:
            self.key(window, alt_key)
        return window

    def wizard_to_folder_dialog(self, by_click=False, component=("ICON-POS", "alt+p"),
                                country=("ICON-POR", "alt+p"), runtime=("ICON-MF", "alt+m")):
        """Component, country and language windows; returns the folder dialog."""
        self.choose("PSETACT", *component, by_click)
        self.choose("PSETPAI", *country, by_click)
        self.choose("PSETLNG", *runtime, by_click)
        return self.wait_folder_dialog()

    def wait_folder_dialog(self, timeout=120):
        return self.wait_titled(FOLDER_TITLE, timeout, shot="folder dialog")

    def folder_in_dialog(self, dialog):
        edits = [c for c in dialog.controls if c.class_name.lower() == "edit"]
        check(edits, f"the folder dialog has no edit box: {[c.class_name for c in dialog.controls]}")
        return edits[0].text

    def type_folder_only(self, dialog, folder, by_click=False):
        """Replaces the dialog's folder by `folder`; returns the dialog as listed then."""
        xid = self.x_window_of(dialog)
        if by_click:
            self.click([c for c in dialog.controls if c.class_name.lower() == "edit"][0])
        self.wine.key(xid, "End", "shift+Home", "BackSpace")
        self.type_text(folder)
        dialog, typed = self.wait_folder_shown(dialog, folder)
        check(typed == folder, f"typed {folder!r} into the folder dialog, it shows {typed!r}")
        return dialog

    def wait_folder_shown(self, dialog, folder, timeout=10):
        """Waits until the dialog's edit box shows `folder`: (the dialog as listed then, what the
        box shows), at the end of `timeout` whatever it shows."""
        deadline = time.monotonic() + timeout
        while True:
            dialog = self.settle(dialog)
            shown = self.folder_in_dialog(dialog)
            if shown == folder or time.monotonic() > deadline:
                return dialog, shown

    def type_folder(self, dialog, folder, by_click=False):
        """Replaces the dialog's folder by `folder` and confirms it with Enter or the OK button."""
        dialog = self.type_folder_only(dialog, folder, by_click)
        self.screenshot("folder typed", dialog)
        if by_click:
            self.click_named(dialog, "OK", "Button")
        else:
            self.key(dialog, "Return")

    def x_geometry(self, xid):
        geometry = _bounded(["xdotool", "getwindowgeometry", "--shell", xid], 15, env=self.wine.env,
                            check_status=False).stdout.decode()
        values = {k: int(v) for k, v in (line.split("=", 1) for line in geometry.split() if "=" in line)
                  if v.lstrip("-").isdigit()}
        if not {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
            return None
        return values["X"], values["Y"], values["X"] + values["WIDTH"], values["Y"] + values["HEIGHT"]

    def watch_progress(self, until_title, timeout=150, shot=True, forbid=()):
        """Waits for the window titled `until_title` (or the end of setup.exe when it is None),
        keeping a screenshot of the first progress window seen on the way. It looks through X:
        while setup.exe works, its panels answer no messages and wintext.exe would wait for them."""
        deadline = time.monotonic() + timeout
        shot_taken = not shot
        while True:
            if not shot_taken:
                progress = self.wine.x_windows(PROGRESS_TITLE)
                rect = self.x_geometry(progress[0]) if progress else None
                if rect:
                    # The progress window over the installer's window it belongs to.
                    rects = [rect] + [r for r in map(self.x_geometry, self.wine.x_windows(MAIN_TITLE)) if r]
                    self.screenshot("progress window", rect=(max(0, min(r[0] for r in rects)),
                                                             max(0, min(r[1] for r in rects)),
                                                             max(r[2] for r in rects), max(r[3] for r in rects)))
                    shot_taken = True
            for title in filter(None, (until_title, ERROR_TITLE, *forbid)):
                if self.wine.x_windows(title):
                    found = [w for w in self.setup_windows()[0] if w.title == title]
                    if not found:
                        continue
                    if title != until_title:
                        self.screenshot("unexpected window", found[0])
                        raise TestFailure(f"{title!r} came: {message_text(found[0])!r}")
                    return self.settle(found[0])
            if self.process.poll() is not None:
                if until_title is None:
                    return None
                raise TestFailure(f"setup.exe ended (exit code {self.process.returncode}) without a window "
                                  f"titled {until_title!r}")
            if time.monotonic() > deadline:
                self.screenshot("still installing")
                raise TestFailure(f"no window titled {until_title!r} within {timeout} s; on screen: "
                                  f"{[w.title for w in self.setup_windows()[0]]}")
            time.sleep(0.05)

    def closing_message(self, timeout=150):
        """The closing message box, with a screenshot of it (and of the progress on the way)."""
        box = self.watch_progress(CLOSING_TITLE, timeout)
        self.screenshot("closing message", box)
        return box

    def answer_box(self, box, button):
        """Answers a message box with a click on its button named `button` ("Yes", "No", "OK")."""
        self.click_named(box, button, "Button")

    def windows_of_setup(self, pid):
        windows, _ = self.setup_windows()
        return [w for w in windows if w.pid == pid]

    def wait_end(self, timeout=60):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.screenshot("still running")
            raise TestFailure(f"setup.exe was still running {timeout} s after its last window; on screen: "
                              f"{[w.title for w in self.setup_windows()[0]]}") from None


def crop_to_windows(screen_png, target, rect):
    if rect is None:
        shutil.copyfile(screen_png, target)
        return
    left, top, right, bottom = rect
    _bounded(["convert", str(screen_png), "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage",
              "-strip", str(target)], 30)


def region_pixels(screen_png, rect):
    """The RGB bytes of a rectangle of a screenshot."""
    left, top, right, bottom = rect
    return _bounded(["convert", str(screen_png), "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                     "+repage", "rgb:-"], 30).stdout


# ------------------------------------------------------------------------------------------------
# What the run left

def host_file(wine, windows_path):
    """The host path of a Windows path, each name matched without regard to case as Windows
    does (C:\\ZEQEXEmf is the folder the installer made as c:\\zeqexemf)."""
    drive, _, rest = windows_path.partition(":")
    path = (wine.prefix / "dosdevices" / f"{drive.lower()}:").resolve()
    for name in (part for part in re.split(r"[\\/]", rest) if part):
        candidate = path / name
        if not candidate.exists() and path.is_dir():
            matches = [entry for entry in path.iterdir() if entry.name.lower() == name.lower()]
            if matches:
                candidate = matches[0]
        path = candidate
    return path


def registry_file(wine, runtime):
    path = host_file(wine, f"c:\\zeqexe{runtime}\\zeqinst.dir")
    return path.read_bytes() if path.is_file() else None


def seed_registry_file(wine, runtime, records):
    path = host_file(wine, f"c:\\zeqexe{runtime}")
    path.mkdir(parents=True, exist_ok=True)
    (path / "zeqinst.dir").write_bytes(b"".join(records))


def registered_controls(wine):
    """Every value under HKLM\\Software\\ZeqSample\\Controls: {control: {name: data}}."""
    result = wine.wine("reg", "query", r"HKLM\Software\ZeqSample\Controls", "/s")
    controls, current = {}, None
    for line in result.stdout.decode("utf-8", errors="replace").splitlines():
        line = line.rstrip("\r")
        key = re.match(r"^HKEY_LOCAL_MACHINE\\Software\\ZeqSample\\Controls\\(.+)$", line, re.IGNORECASE)
        if key:
            current = controls.setdefault(key.group(1), {})
            continue
        value = re.match(r"^\s{4}(.*?)\s{4}(REG_[A-Z_]+)\s{4}(.*)$", line)
        if value and current is not None:
            data = value.group(3)
            current[value.group(1)] = int(data, 16) if value.group(2) == "REG_DWORD" else data
    return controls


def expected_controls(runtime="mf", system=r"C:\windows\system32"):
    """The controls' marks after one installation on a machine that had neither in its system
    folder: comdlg32.ocx is registered there twice, mvzipunz.ocx once, each ZEQEXE copy once."""
    zeqexe = f"C:\\ZEQEXE{runtime}"
    return {
        "comdlg32.ocx": {f"{system}\\comdlg32.ocx": 2, f"{zeqexe}\\comdlg32.ocx": 1, "Count": 3,
                         "Path": f"{zeqexe}\\comdlg32.ocx"},
        "mvzipunz.ocx": {f"{system}\\mvzipunz.ocx": 1, f"{zeqexe}\\mvzipunz.ocx": 1, "Count": 2,
                         "Path": f"{zeqexe}\\mvzipunz.ocx"},
    }


def lower_keys(mapping):
    return {k.lower(): v.lower() if isinstance(v, str) else v for k, v in mapping.items()}


def check_same_bytes(actual_path, expected, what):
    check(actual_path.is_file(), f"{what}: {actual_path} is missing")
    data = actual_path.read_bytes()
    check(data == expected, f"{what}: {actual_path} differs from its source ({len(data)} bytes, "
                            f"expected {len(expected)})")


def check_runtime(wine, cd, runtime="mf", support=True):
    """The runtime folder: the runtime archives' files, msvbvm50.dll and, with `support` (once
    the installation got to its end), the toolkit libraries' second names, msvcrt.dll and
    unzip.exe; the two controls in the system folder and the ZEQEXE folder, and their
    registration. Returns the runtime folder's listing."""
    cd = Path(cd)
    for archive in runtime_archives(runtime):
        for name, data in archive_entries(cd / "runtimes" / archive).items():
            check_same_bytes(host_file(wine, "c:\\" + name.replace("/", "\\")), data, f"{archive} in c:\\")
    folder = host_file(wine, f"c:\\zeqexe{runtime}")
    bin_folder = cd / "autorun" / "bin"
    copies = {
        "HJXIMA32.DLL": folder / "SP2IMA32.DLL",
        "HJXTVW32.DLL": folder / "SP2TVW32.DLL",
        "HJXOCX32.DLL": folder / "SP2OCX32.DLL",
        "msvcrt.dll": host_file(wine, r"C:\windows\system32\msvcrt.dll"),
        "unzip.exe": cd / "utils" / "unzip.exe",
    }
    for name, source in copies.items():
        if support:
            check_same_bytes(folder / name, source.read_bytes(), f"the runtime folder's {name}")
        else:
            check(not (folder / name).exists(), f"the runtime folder has {name} before the installation's end")
    check_same_bytes(folder / "msvbvm50.dll", (bin_folder / "msvbvm50.dll").read_bytes(),
                     "the runtime folder's msvbvm50.dll")
    for control in ("comdlg32.ocx", "mvzipunz.ocx"):
        check_same_bytes(host_file(wine, f"C:\\windows\\system32\\{control}"), (bin_folder / control).read_bytes(),
                         f"{control} in the system folder")
        check_same_bytes(host_file(wine, f"C:\\ZEQEXE{runtime}\\{control}"), (bin_folder / control).read_bytes(),
                         f"{control} in the ZEQEXE folder")
    marks = registered_controls(wine)
    expected = expected_controls(runtime)
    for control, values in expected.items():
        check(lower_keys(marks.get(control, {})) == lower_keys(values),
              f"{control} registered as {marks.get(control)}, expected {values}")
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))


def check_component(wine, cd, folder, component="pos", runtime="mf", digit="0"):
    """The install folder: every file of the component's archives, byte for byte, and the
    documents copied from the edition's CD folder. Returns the folder's listing."""
    country = next(row for row in choice_tables.load().countries if row.digit == digit)
    source = Path(cd) / country.folder / runtime / "640"
    target = host_file(wine, folder)
    check(target.is_dir(), f"the install folder {folder} ({target}) was not created")
    expected = {}
    for archive in component_archives(component, runtime, digit):
        entries = archive_entries(source / archive)
        check(f"programas/{archive}.txt" in entries, f"{archive} carries no programas/{archive}.txt")
        expected.update(entries)
    documents = ["ZEQROT.TXT", f"emp0640{digit}.doc", f"pos0640{digit}.doc" if component == "pos" else "zeq640.doc"]
    for name in documents:
        expected[name] = (source / name).read_bytes()
    for name, data in expected.items():
        check_same_bytes(target.joinpath(*name.split("/")), data, f"{name} in {folder}")
    return sorted(str(p.relative_to(target)) for p in target.rglob("*") if p.is_file())


def check_registry_line(wine, runtime, expected):
    data = registry_file(wine, runtime)
    check(data == expected, f"c:\\zeqexe{runtime}\\zeqinst.dir holds {data!r}, expected {expected!r}")


def check_closing_box(road, box, folder, component="pos"):
    text = message_text(box)
    check(text == closing_text(folder, component), f"the closing message says {text!r}, expected "
                                                    f"{closing_text(folder, component)!r}")
    check(box.class_name == MESSAGE_BOX_CLASS, f"the closing message is a {box.class_name} window")
    others = [(w.title, panel_of(w)) for w in road.windows_of_setup(box.pid) if w.handle != box.handle]
    check(others == [], f"windows of the installer are still open beside the closing message: {others}")


def answer_closing_message(road, box, by_click=False):
    if by_click:
        road.click_named(box, "OK", "Button")
    else:
        road.key(box, "Return")
    road.wait_end(30)


# ------------------------------------------------------------------------------------------------
# The typical road

def new_installation_to_folder_dialog(wine, damage=None):
    """setup.exe started from the full sample CD (`damage` as make_full_cd takes it) and the wizard
    by keys to the folder dialog of a new installation: (cd, road, dialog)."""
    cd = make_full_cd(wine, damage=damage)
    road = Road(wine)
    road.start_from_cd(cd)
    return cd, road, road.wizard_to_folder_dialog()


def typical_road(road, cd, by_click=False, folder=TYPICAL_FOLDER):
    """From the component window to the answered closing message; checks what the user sees on
    the way. Returns the closing message box as it was listed."""
    road.start_from_cd(cd)
    dialog = road.wizard_to_folder_dialog(by_click)
    initial = road.folder_in_dialog(dialog)
    check(initial == TYPICAL_FOLDER, f"the folder dialog starts at {initial!r}, expected {TYPICAL_FOLDER!r}")
    road.type_folder(dialog, folder, by_click)
    box = road.closing_message()
    check_closing_box(road, box, folder)
    answer_closing_message(road, box, by_click)
    return box


def check_typical_result(wine, cd, folder=TYPICAL_FOLDER):
    listing = check_component(wine, cd, folder)
    runtime_listing = check_runtime(wine, cd)
    check_registry_line(wine, "mf", registry_record(folder))
    check(registry_file(wine, "rm") is None, "an rm registry file was written")
    check(not host_file(wine, folder + r"\zeqmark.txt").exists(), "rodez.bat ran for a lower-case folder")
    return listing, runtime_listing


# Earlier installations for the update roads: in the "mf" file the point of sale of Portugal in
# c:\usr\zeq; in the "rm" file the application of Moçambique in c:\zeq\loja (the highest
# version, so row 1) and an entry of 6.39 for c:\usr\zeq, which is not listed.
SEEDED_MF = [registry_record(r"c:\usr\zeq", "06.400", pos=True)]
SEEDED_RM = [registry_record(r"c:\zeq\loja", "06.402", pos=False), registry_record(r"c:\usr\zeq", "06.390", pos=True)]


def seeded_rows():
    """The rows the main window lists for them."""
    return [
        list_row(r"c:\zeq\loja", "rm", "06.402", pos=False),  # row 1: the highest version
        list_row(r"c:\usr\zeq", "mf", "06.400", pos=True),
        list_row(r"c:\zeq\loja", "rm", "06.402", pos=False),
    ]


def seed_earlier_installations(wine):
    seed_registry_file(wine, "mf", SEEDED_MF)
    seed_registry_file(wine, "rm", SEEDED_RM)


def list_rows(wine, window):
    """The rows of the main window's list DIR as shown (blank rows at the end left out) and the
    index of the selected one (None when none is)."""
    lists = [c for c in window.controls if c.class_name.lower() == "listbox"]
    check(lists, "the main window has no list")
    rows, selected = [], None
    output = wine.wine("C:\\zeq-test\\wintext.exe", timeout=30).stdout.decode("utf-8", errors="replace")
    for line in output.splitlines():
        fields = line.split("\t")
        if fields[0] == "item" and len(fields) >= 5 and fields[1] == lists[0].handle:
            rows.append(_unescape("\t".join(fields[4:])))
            if fields[3] == "1":
                selected = int(fields[2])
    while rows and not rows[-1].strip():
        rows.pop()
    return [row.rstrip() for row in rows], selected


def start_with_earlier_installations(wine):
    """setup.exe from the full sample CD with the earlier installations seeded: the main window,
    its list checked row by row. Returns (cd, road, window, the index of the selected row)."""
    cd = make_full_cd(wine)
    seed_earlier_installations(wine)
    road = Road(wine)
    road.start_from_cd(cd)
    window = road.wait_panel("PSETUP")
    rows, selected = list_rows(wine, window)
    expected = [row.rstrip() for row in seeded_rows()]
    check(rows == expected, f"the list shows {rows}, expected {expected}")
    return cd, road, window, selected


def select_row(road, window, key, index, timeout=15):
    """Presses `key` ("Down", "Up") on the main window and waits until its list has the row
    `index` (from 0) selected; returns the window as listed then."""
    road.key(window, key)
    deadline = time.monotonic() + timeout
    while True:
        window = road.settle(window)
        _, selected = list_rows(road.wine, window)
        if selected == index:
            return window
        check(time.monotonic() < deadline, f"after {key} the selected row is {selected}, expected {index}")


def update_road(wine, key, down=False):
    """An update in place from the list: `key` ("F2" or "ctrl+o") on row 1, or on row 2 after
    Down; the folder dialog confirmed as it starts; then the disk and both registry files."""
    cd, road, window, _ = start_with_earlier_installations(wine)
    if down:
        window = select_row(road, window, "Down", 1)
        road.screenshot("row 2 selected", window)
        folder, component, runtime, digit = r"c:\usr\zeq", "pos", "mf", "0"
    else:
        folder, component, runtime, digit = r"c:\zeq\loja", "apl", "rm", "2"
    road.key(window, key)
    dialog = road.wait_folder_dialog()
    initial = road.folder_in_dialog(dialog)
    check(initial == folder, f"the folder dialog starts at {initial!r}, expected the row's folder {folder!r}")
    road.screenshot("folder typed", dialog)
    road.key(dialog, "Return")
    box = road.closing_message()
    check_closing_box(road, box, folder, component)
    answer_closing_message(road, box)

    check_component(wine, cd, folder, component, runtime, digit)
    check_runtime(wine, cd, runtime)
    other = "rm" if runtime == "mf" else "mf"
    check(not host_file(wine, f"c:\\zeqexe{other}\\msvbvm50.dll").exists(),
          f"the update installed the runtime {other} as well")
    mf, rm = registry_file(wine, "mf"), registry_file(wine, "rm")
    check(len(mf) == len(b"".join(SEEDED_MF)) and len(rm) == len(b"".join(SEEDED_RM)),
          f"the registry files grew: mf {len(mf)} bytes, rm {len(rm)} bytes")
    if runtime == "mf":
        check_registry_line(wine, "mf", b"".join(SEEDED_MF))
        check_registry_line(wine, "rm", SEEDED_RM[0] + BLANK_RECORD)
    else:
        check_registry_line(wine, "rm", b"".join(SEEDED_RM))
        check_registry_line(wine, "mf", b"".join(SEEDED_MF))


def marker_of(folder):
    """What the configuration batch writes into the folder it runs in: the value of cobdir, with
    the blank the command line leaves before "&", and the folder (in the console's code page)."""
    return b"cobdir=zeqxxx \r\nfolder=" + folder.encode("cp1252") + b"\r\n"


def batch_road(road, cd, folder, start=None):
    """The wizard by keys into an upper-case folder: no closing message; the run ends after the
    configuration batch. `start` starts setup.exe (from the CD by default)."""
    (start or (lambda: road.start_from_cd(cd)))()
    dialog = road.wizard_to_folder_dialog()
    initial = road.folder_in_dialog(dialog)
    if folder is not None:
        road.type_folder(dialog, folder)
    else:
        road.screenshot("folder typed", dialog)
        road.key(dialog, "Return")
    road.watch_progress(None, forbid=(CLOSING_TITLE,))
    road.screenshot("after the run")
    return initial


def check_batch_result(wine, cd, folder):
    check_component(wine, cd, folder)
    check_runtime(wine, cd)
    check_registry_line(wine, "mf", registry_record(folder))
    marker = host_file(wine, folder + r"\zeqmark.txt")
    check(marker.is_file(), f"rodez.bat left no zeqmark.txt in {folder}")
    check(marker.read_bytes() == marker_of(folder),
          f"zeqmark.txt holds {marker.read_bytes()!r}, expected {marker_of(folder)!r}")
