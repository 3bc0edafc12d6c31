"""Runs the real setup.exe under Wine, the way a person would, for the end-to-end tests.

A test is a Python script that calls `run_test(name, body)`; `body` receives a `WineSession`:

    def body(wine):
        cd = wine.make_minimal_cd()
        wine.map_drive("d", cd)
        wine.start_setup(cd / "autorun" / "bin")
        box = wine.wait_window("ZEQ-Software (Setup)")
        wine.screenshot("main window")
        ...

Every session has a fresh Wine prefix (a copy of a template prefix made once per run), its own
X server (Xvfb, on a display it picks itself) and its own wineserver. Every wait is bounded, the
whole test too, and at the end every process the session started is ended: its programs by PID,
the wineserver by its prefix, the X server by PID. Screenshots and logs stay in
<ZEQ_E2E_OUT>/<test>/ (build/e2e/<test>/ by default).

Wine runs as an ordinary user, as on a shop's PC: as root it writes over read-only files that
Windows refuses to touch. A test started as root forks: the child drops to the user ZEQ_WINE_USER
(default zeqwine, made by scripts/wine-user) and runs the whole session; the parent stays root
only to do what the child asks of it and nothing else: mount and unmount the fault tests' small
drives, press a sample CD (its files and folders owned by root and not writable, so Wine reports
them read-only, as on a pressed CD) and take a file off such a CD. Whatever D: shows is pressed.

Environment: ZEQ_WINDOWS_BUILD_DIR (the Windows build with setup.exe and wintext.exe, default
build/windows), ZEQ_E2E_OUT (default build/e2e), ZEQ_E2E_KEEP=1 keeps the test's prefix.
A test whose programs are not built ends with exit code 77 (skipped); under CI=true that is a
failure: in CI every test must run.
"""

import ctypes
import dataclasses
import fcntl
import json
import os
import pwd
import re
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[2]
SKIPPED = 77

# setup.exe is a 32-bit program on a 32-bit Windows: with the 64-bit Wine installed beside the
# 32-bit one, a new prefix would otherwise be a 64-bit Windows.
WINE_ARCHITECTURE = "win32"

# No prompts for the .NET and HTML engines; no menu entries or file associations on the host.
DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"

# The template's settings: Wine draws the window frames itself (there is no window manager, and
# the screenshots should show the titles), drive D: is a CD-ROM drive, and the two fonts the
# panels use are replaced by free fonts of the same metrics.
TEMPLATE_REGISTRY = r"""REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Decorated"="N"

[HKEY_LOCAL_MACHINE\Software\Wine\Drives]
"d:"="cdrom"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Calibri"="Carlito"
"Courier New"="Liberation Mono"
"""


class Skip(Exception):
    """The test cannot run here (its programs are not built)."""


def skipped_status():
    """The exit code of a test that could not run: 77 (skipped), but a failure under CI=true."""
    if os.environ.get("CI") == "true":
        log("CI counts a test that could not run as failed")
        return 1
    return SKIPPED


class TestFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def windows_build_dir():
    return Path(os.environ.get("ZEQ_WINDOWS_BUILD_DIR", REPOSITORY / "build" / "windows"))


def output_root():
    return Path(os.environ.get("ZEQ_E2E_OUT", REPOSITORY / "build" / "e2e"))


def log(message):
    print(f"[{time.strftime('%H:%M:%S')}] {message}", flush=True)


def _die_with_parent():
    """In the child: end when the test process ends, however it ends."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def _bounded(command, timeout, env=None, cwd=None, check_status=True, capture=True):
    """Runs a command to its end within `timeout` seconds; returns the completed process."""
    result = subprocess.run(command, env=env, cwd=cwd, timeout=timeout, preexec_fn=_die_with_parent,
                            stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                            stderr=subprocess.PIPE if capture else subprocess.DEVNULL)
    if check_status and result.returncode != 0:
        raise RuntimeError(f"{command[0]} exited {result.returncode}: "
                           f"{(result.stderr or b'').decode(errors='replace').strip()}")
    return result


# ------------------------------------------------------------------------------------------------
# Wine as an ordinary user, with root kept for the mounts

def wine_user():
    return os.environ.get("ZEQ_WINE_USER", "zeqwine")


# In the child of a test started as root: the socket to the root parent.
_keeper = None


def _inside(path, folder):
    try:
        Path(path).resolve().relative_to(Path(folder).resolve())
        return True
    except ValueError:
        return False


def _press(folder, owner=None):
    """Makes a folder a pressed CD: nothing in it writable (and, as root, owned by root)."""
    if owner is not None:
        _bounded(["chown", "-R", "--no-dereference", f"{owner}:{owner}", str(folder)], 120)
    _bounded(["chmod", "-R", "a-w", str(folder)], 120)


class _Keeper:
    """The root side: does what the child asks, for paths inside the e2e output folder only, and
    unmounts whatever the child left mounted."""

    def __init__(self, uid, gid):
        self.uid = uid
        self.gid = gid
        self.mounts = []

    def handle(self, request):
        op = request.get("op")
        path = Path(request.get("path", ""))
        inside = _inside(path, output_root() / "fault-mounts") if op in ("tmpfs", "bind-read-only", "umount") \
            else _inside(path, output_root())
        if not path.is_absolute() or not inside:
            return {"status": 1, "said": f"{op} of {path}: not a folder of the tests"}
        if op == "tmpfs":
            options = request["options"] + f",uid={self.uid},gid={self.gid}"
            commands = [["mount", "-t", "tmpfs", "-o", options, "zeq-fault", str(path)]]
        elif op == "bind-read-only":
            commands = [["mount", "--bind", str(path), str(path)], ["mount", "-o", "remount,bind,ro", str(path)]]
        elif op == "umount":
            commands = [["umount", str(path)]]
        elif op == "press":
            _press(path, "root")
            return {"status": 0, "said": ""}
        elif op == "remove":
            if not path.is_file() or path.is_symlink():
                return {"status": 1, "said": f"{path} is not a file"}
            path.unlink()
            return {"status": 0, "said": ""}
        else:
            return {"status": 1, "said": f"no such request {op!r}"}
        for command in commands:
            result = _bounded(command, 30, check_status=False)
            if result.returncode != 0:
                if op == "umount":
                    _bounded(["umount", "-l", str(path)], 30, check_status=False)
                    break
                if str(path) in self.mounts:  # bound, but not made read-only
                    _bounded(["umount", str(path)], 30, check_status=False)
                    self.mounts.remove(str(path))
                return {"status": result.returncode, "said": result.stderr.decode(errors="replace").strip()}
            if command[:2] == ["mount", "-t"] or command[:2] == ["mount", "--bind"]:
                self.mounts.append(str(path))
        if op == "umount":
            self.mounts = [m for m in self.mounts if m != str(path)]
        return {"status": 0, "said": ""}

    def unmount_left(self):
        for point in reversed(self.mounts):
            log(f"unmounting {point}, which the test left mounted")
            if _bounded(["umount", point], 30, check_status=False).returncode != 0:
                _bounded(["umount", "-l", point], 30, check_status=False)
        self.mounts = []


def ask_root(op, path, **fields):
    """Asks the root parent to do `op` on `path`; returns (status, what the command said), or
    None when there is no root parent (the test was started by an ordinary user)."""
    if _keeper is None:
        return None
    _keeper.sendall(json.dumps({"op": op, "path": str(path), **fields}).encode() + b"\n")
    answer = b""
    while not answer.endswith(b"\n"):
        chunk = _keeper.recv(4096)
        if not chunk:
            raise RuntimeError("the root side of the test is gone")
        answer += chunk
    reply = json.loads(answer)
    return reply["status"], reply["said"]


def press_cd(folder):
    """The sample CD as a pressed one: no file or folder of it writable by the user."""
    answer = ask_root("press", folder)
    if answer is None:
        _press(folder)
    elif answer[0] != 0:
        raise RuntimeError(f"the CD {folder} could not be pressed: {answer[1]}")


def remove_from_cd(path):
    """Takes a file off a pressed CD (the disc is changed under the installer)."""
    answer = ask_root("remove", path)
    if answer is None:
        folder = Path(path).parent
        folder.chmod(folder.stat().st_mode | stat.S_IWUSR)
        Path(path).unlink()
        folder.chmod(folder.stat().st_mode & ~stat.S_IWUSR)
    elif answer[0] != 0:
        raise RuntimeError(answer[1])


def remove_tree(folder):
    """Removes a folder of the tests, pressed CDs in it included (as their owner: they are made
    writable again first)."""
    folder = Path(folder)
    if not folder.exists() and not folder.is_symlink():
        return

    def writable_again(function, path, _):
        parent = Path(path).parent
        try:
            parent.chmod(parent.stat().st_mode | stat.S_IWUSR)
            function(path)
        except OSError:
            pass
    shutil.rmtree(folder, onerror=writable_again)


def _ensure_x_socket_folder():
    """Xvfb run by an ordinary user does not make /tmp/.X11-unix; root makes it as X expects it."""
    folder = Path("/tmp/.X11-unix")
    if not folder.is_dir():
        folder.mkdir(mode=0o1777, exist_ok=True)
        folder.chmod(0o1777)


def _give_to_user(paths, user):
    """As root: what a test run as root left in the output folder becomes the user's, so that it
    can remove and remake it. Other file systems mounted there are not entered."""
    for path in paths:
        if path.exists():
            _bounded(["find", str(path), "-xdev", "(", "!", "-user", user, "-o", "!", "-group", user, ")",
                      "-exec", "chown", "--no-dereference", f"{user}:{user}", "{}", "+"], 300, check_status=False)


def as_wine_user(function, prepare=()):
    """Runs `function()` as the Wine user and returns its exit code (what it returns; 1 when it
    raises). As root: in a child that drops to the user, `prepare` (folders of the output
    folder) first given to that user; the parent serves the child's requests (ask_root). As any
    other user: right here."""
    if os.geteuid() != 0:
        return _call(function)
    user = wine_user()
    try:
        account = pwd.getpwnam(user)
    except KeyError:
        log(f"there is no user {user!r} to run Wine as; scripts/wine-user makes it (scripts/test and "
            f"scripts/matrix source it when run as root)")
        return 1
    root = output_root()
    root.mkdir(parents=True, exist_ok=True)
    os.chown(root, account.pw_uid, account.pw_gid)
    _give_to_user(prepare, user)
    _ensure_x_socket_folder()

    parent_end, child_end = socket.socketpair()
    sys.stdout.flush()
    sys.stderr.flush()
    parent_pid = os.getpid()
    pid = os.fork()
    if pid == 0:
        status = 1
        try:
            parent_end.close()
            global _keeper
            _keeper = child_end
            os.setgroups(os.getgrouplist(user, account.pw_gid))
            os.setresgid(account.pw_gid, account.pw_gid, account.pw_gid)
            os.setresuid(account.pw_uid, account.pw_uid, account.pw_uid)
            # Set after the change of user, which clears it.
            _die_with_parent()
            if os.getppid() != parent_pid:
                os._exit(1)
            home = root / "wine-home"
            home.mkdir(exist_ok=True)
            runtime = home / "run"
            runtime.mkdir(mode=0o700, exist_ok=True)
            os.environ.update({"USER": user, "LOGNAME": user, "HOME": str(home), "XDG_RUNTIME_DIR": str(runtime)})
            unreadable = [p for p in (windows_build_dir(), REPOSITORY / "tools", REPOSITORY / "tests" / "e2e")
                          if p.exists() and not os.access(p, os.R_OK | os.X_OK)]
            if unreadable:
                log(f"the user {user} cannot read {[str(p) for p in unreadable]}: scripts/wine-user lets it "
                    f"through the folders above the work tree")
            else:
                status = _call(function)
        except BaseException:
            traceback.print_exc()
        finally:
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(status)

    child_end.close()
    keeper = _Keeper(account.pw_uid, account.pw_gid)
    forward = lambda signum, frame: os.kill(pid, signum)  # noqa: E731
    previous = {s: signal.signal(s, forward) for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)}
    try:
        pending = b""
        while True:
            try:
                chunk = parent_end.recv(4096)
            except InterruptedError:
                continue
            if not chunk:
                break
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                try:
                    reply = keeper.handle(json.loads(line))
                except Exception as error:  # the child hears of it and fails
                    reply = {"status": 1, "said": f"{type(error).__name__}: {error}"}
                parent_end.sendall(json.dumps(reply).encode() + b"\n")
        _, wait_status = os.waitpid(pid, 0)
    finally:
        keeper.unmount_left()
        for s, handler in previous.items():
            signal.signal(s, handler)
        parent_end.close()
    return os.waitstatus_to_exitcode(wait_status) if os.WIFEXITED(wait_status) else 1


def _call(function):
    try:
        status = function()
    except SystemExit as end:
        status = end.code
    return status if isinstance(status, int) else 0 if status is None else 1


class Xvfb:
    """An X server of our own, on the display it chooses itself."""

    def __init__(self, log_file, screen="1024x768x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdout=log_file, stderr=log_file, preexec_fn=_die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(left, 0))
                if not ready:
                    raise RuntimeError("Xvfb gave no display within 30 s")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise RuntimeError("Xvfb ended without a display")
                number += chunk
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)
        self.display = f":{number.decode().strip()}"
        try:
            give_keys_to_letters(self.display)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)


# The accented letters the tests type (folders such as c:\\Instalação), with their capitals.
LETTERS = ("agrave", "aacute", "acircumflex", "atilde", "ccedilla", "eacute", "ecircumflex",
           "iacute", "oacute", "ocircumflex", "otilde", "uacute", "udiaeresis")


def give_keys_to_letters(display):
    """Gives each of LETTERS a key of its own on the X server's keyboard, before any program
    starts. Without one, xdotool lends a letter a free key for the moment it types it and takes it
    back at once: a program that translates the key after that (Wine, under load) reads no letter
    and loses it ("c:\\Instalaão")."""
    env = dict(os.environ, DISPLAY=display)
    table = _bounded(["xmodmap", "-pke"], 15, env=env).stdout.decode()
    free = [int(m.group(1)) for m in re.finditer(r"^keycode\s+(\d+)\s*=\s*$", table, re.M)]
    # Keycode 8 is the lowest the server has and no key sends it; two stay free for xdotool's loans
    # of anything else.
    free = [code for code in free if code > 8]
    if len(free) < len(LETTERS) + 2:
        raise RuntimeError(f"the X server's keyboard has {len(free)} free keys, not {len(LETTERS) + 2}")
    expressions = []
    for code, letter in zip(free, LETTERS):
        expressions += ["-e", f"keycode {code} = {letter} {letter[0].upper() + letter[1:]}"]
    _bounded(["xmodmap", *expressions], 15, env=env)


def wine_environment(prefix, display, architecture=WINE_ARCHITECTURE):
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": str(prefix),
        "WINEARCH": architecture,
        "WINEDEBUG": "-all",
        "WINEDLLOVERRIDES": DLL_OVERRIDES,
        "DISPLAY": display,
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        # Wine links the prefix's user folders to $HOME: keep them out of the real one.
        "HOME": str(output_root() / "wine-home"),
    })
    env.pop("WINESERVER", None)
    return env


def stop_wineserver(env):
    """Ends every process of that prefix and waits for its wineserver to go."""
    for command in (["wineserver", "-k"], ["wineserver", "-w"]):
        try:
            _bounded(command, 60, env=env, check_status=False)
        except subprocess.TimeoutExpired:
            log(f"{' '.join(command)} did not finish within 60 s")


def _wine_version():
    return _bounded(["wine", "--version"], 60).stdout.decode().strip()


def template_path(architecture=WINE_ARCHITECTURE):
    name = "wine-template" if architecture == WINE_ARCHITECTURE else f"wine-template-{architecture}"
    return output_root() / name


def make_template(fresh=False, architecture=WINE_ARCHITECTURE):
    """The prefix every test copies: made with `wineboot -i` under an X server of its own.
    `fresh` makes it again even when a complete one is there (once per test run); `architecture`
    is WINEARCH ("win64" for a 64-bit Windows)."""
    template = template_path(architecture)
    marker = template / "zeq-template"
    template.parent.mkdir(parents=True, exist_ok=True)
    version = f"{_wine_version()} {architecture}"
    with open(template.parent / f"{template.name}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not fresh and marker.exists() and marker.read_text() == version:
            return template
        shutil.rmtree(template, ignore_errors=True)
        building = Path(tempfile.mkdtemp(prefix="wine-template.", dir=template.parent))
        prefix = building / "prefix"
        log_path = template.parent / f"{template.name}.log"
        with open(log_path, "wb") as log_file:
            xvfb = Xvfb(log_file)
            env = wine_environment(prefix, xvfb.display, architecture)
            Path(env["HOME"]).mkdir(parents=True, exist_ok=True)
            try:
                log(f"making the Wine template prefix ({version})")
                _bounded(["wineboot", "-i"], 240, env=env)
                registry = building / "template.reg"
                registry.write_text(TEMPLATE_REGISTRY.replace("\n", "\r\n"), encoding="ascii")
                _bounded(["wine", "regedit", "/S", str(registry)], 60, env=env)
            finally:
                stop_wineserver(env)
                xvfb.stop()
        # Wine's own fonts (the frame's close glyph among them) where this Wine looks for them.
        fonts = prefix / "drive_c" / "windows" / "Fonts"
        fonts.mkdir(parents=True, exist_ok=True)
        for font in Path("/usr/share/wine/fonts").glob("*.ttf"):
            shutil.copy2(font, fonts / font.name)
        # No drive but C: (a test maps the ones it needs), so no drive answers the CD probe by chance.
        for device in (prefix / "dosdevices").iterdir():
            if re.fullmatch(r"[a-z]::?", device.name) and device.name != "c:":
                device.unlink()
        # The user's folders are links to $HOME: each prefix gets folders of its own instead.
        for user in (prefix / "drive_c" / "users").iterdir():
            for entry in user.iterdir():
                if entry.is_symlink():
                    entry.unlink()
                    entry.mkdir()
        (prefix / "zeq-template").write_text(version)
        prefix.rename(template)
        shutil.rmtree(building, ignore_errors=True)
        return template


def make_template_as_wine_user(architecture=WINE_ARCHITECTURE):
    """make_template(fresh=True) as the Wine user (the first step of a run); what earlier runs
    as root left in the output folder is given to that user first. Returns an exit code."""
    def make():
        make_template(fresh=True, architecture=architecture)
        log(f"template prefix ready in {template_path(architecture)}")
        return 0
    return as_wine_user(make, prepare=[output_root()])


@dataclasses.dataclass
class Control:
    handle: str
    parent: str
    control_id: int
    visible: bool
    enabled: bool
    rect: tuple
    class_name: str
    text: str
    items: list = dataclasses.field(default_factory=list)  # rows of a list box or combo box


@dataclasses.dataclass
class Window:
    handle: str
    pid: int
    visible: bool
    enabled: bool
    rect: tuple
    class_name: str
    title: str
    controls: list = dataclasses.field(default_factory=list)

    def texts(self, class_name=None):
        """The texts of its controls (of one class, such as "Static"), in the order listed."""
        return [c.text for c in self.controls if class_name is None or c.class_name.lower() == class_name.lower()]


def _unescape(text):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), text)


def _rect(text):
    return tuple(int(v) for v in text.split(","))


def parse_wintext(output):
    """Windows (with their controls) and (foreground, focus) from wintext.exe's lines."""
    windows, by_control, focus = [], {}, (None, None)
    for line in output.splitlines():
        fields = line.split("\t")
        kind = fields[0]
        if kind == "window" and len(fields) >= 8:
            window = Window(fields[1], int(fields[2]), fields[3] == "1", fields[4] == "1", _rect(fields[5]),
                            _unescape(fields[6]), _unescape("\t".join(fields[7:])))
            windows.append(window)
        elif kind == "control" and len(fields) >= 9 and windows:
            control = Control(fields[1], fields[2], int(fields[3]), fields[4] == "1", fields[5] == "1",
                              _rect(fields[6]), _unescape(fields[7]), _unescape("\t".join(fields[8:])))
            windows[-1].controls.append(control)
            by_control[control.handle] = control
        elif kind == "item" and len(fields) >= 5 and fields[1] in by_control:
            by_control[fields[1]].items.append(_unescape("\t".join(fields[4:])))
        elif kind == "focus" and len(fields) >= 3:
            focus = (fields[1], fields[2])
    return windows, focus


def _ere_escape(text):
    return re.sub(r"([.\[\]{}()\\*+?^$|])", r"\\\1", text)


class WineSession:
    # A subclass may run another Windows (WINEARCH) or a larger screen.
    architecture = WINE_ARCHITECTURE
    xvfb_screen = "1024x768x24"

    def __init__(self, name, folder):
        self.name = name
        self.folder = folder
        self.prefix = folder / "prefix"
        self.log_file = open(folder / "session.log", "ab")
        self.processes = []
        self.shots = 0
        self.env = None
        self.xvfb = None

    # -- setting up ---------------------------------------------------------------------------

    def open(self, programs):
        build = windows_build_dir()
        self.setup_exe = build / "setup.exe"
        self.wintext_exe = build / "wintext.exe"
        for name in programs:
            if not (build / name).is_file():
                raise Skip(f"{build / name} is not built (ZEQ_WINDOWS_BUILD_DIR={build})")
        template = make_template(architecture=self.architecture)
        shutil.rmtree(self.prefix, ignore_errors=True)
        _bounded(["cp", "-a", "--reflink=auto", str(template), str(self.prefix)], 120)
        display = self.start_display()
        self.env = wine_environment(self.prefix, display, self.architecture)
        tools = self.drive_c / "zeq-test"
        tools.mkdir(parents=True, exist_ok=True)
        for name in programs:
            if name != "setup.exe":
                shutil.copy2(build / name, tools / name)
        log(f"{self.name}: prefix {self.prefix}, display {display}")

    def start_display(self):
        """The X display the session's programs draw on: an Xvfb of its own."""
        self.xvfb = Xvfb(self.log_file, self.xvfb_screen)
        return self.xvfb.display

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    pass
        if self.env:
            stop_wineserver(self.env)
        if self.xvfb:
            self.xvfb.stop()
        self.log_file.close()

    @property
    def drive_c(self):
        return self.prefix / "drive_c"

    def map_drive(self, letter, folder):
        """Makes a host folder a drive of the prefix. D: is the CD-ROM drive: its folder is pressed
        (press_cd) as it goes in, so whatever the test put there is read-only from then on."""
        link = self.prefix / "dosdevices" / f"{letter.lower()}:"
        if letter.lower() == "d":
            press_cd(folder)
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(Path(folder).resolve())

    def make_minimal_cd(self, folder=None):
        """A CD that passes the CD check and holds nothing more: autorun/bin with setup.exe and
        the toolkit's two configuration files."""
        folder = Path(folder or self.folder / "cd")
        generator = REPOSITORY / "tools" / "sample_cd" / "make_sample_cd.py"
        if generator.is_file():
            _bounded([sys.executable, str(generator), "--minimal", "--setup", str(self.setup_exe),
                      "--out", str(folder)], 120)
        else:
            shutil.rmtree(folder, ignore_errors=True)
            bin_folder = folder / "autorun" / "bin"
            bin_folder.mkdir(parents=True)
            shutil.copy2(self.setup_exe, bin_folder / "setup.exe")
            for name in ("zeqsp2.cfg", "zeqhjx.cfg"):
                (bin_folder / name).write_bytes(b"")
        return folder

    # -- programs -----------------------------------------------------------------------------

    def start(self, program, cwd):
        """Starts a Windows program with `cwd` (a host folder inside a drive) as its current
        folder; Wine gives it the drive's name for it (D:\\autorun\\bin)."""
        process = subprocess.Popen(["wine", str(program)], cwd=str(cwd), env=self.env,
                                   stdout=self.log_file, stderr=self.log_file, preexec_fn=_die_with_parent)
        self.processes.append(process)
        return process

    def windows_folder(self, cwd):
        """The current folder a program started from the host folder `cwd` gets, as the command
        processor reports it."""
        result = _bounded(["wine", "cmd", "/c", "cd"], 60, env=self.env, cwd=str(cwd), check_status=False)
        return result.stdout.decode("utf-8", errors="replace").strip()

    def start_setup(self, cwd):
        self.setup_process = self.start("setup.exe" if (Path(cwd) / "setup.exe").exists() else self.setup_exe, cwd)
        return self.setup_process

    def wine(self, *arguments, timeout=60):
        """Runs a Wine command (wine reg query ..., a test tool) to its end; returns its stdout."""
        result = _bounded(["wine", *arguments], timeout, env=self.env, check_status=False)
        self.log_file.write(result.stderr)
        return result

    def wait_exit(self, process=None, timeout=30):
        """The exit code as Wine hands it on: its low 8 bits."""
        process = process or self.setup_process
        try:
            return process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"the program was still running after {timeout} s") from None

    # -- windows ------------------------------------------------------------------------------

    def windows(self):
        # On a busy machine Wine has taken over half a minute to start it (a 64-bit prefix);
        # wintext.exe itself waits at most 2 s for each answer of a window.
        result = self.wine("C:\\zeq-test\\wintext.exe", timeout=90)
        windows, self.focus = parse_wintext(result.stdout.decode("utf-8", errors="replace"))
        return windows

    def window_titled(self, title):
        """The visible top-level window with exactly that title, read through wintext.exe."""
        matches = [w for w in self.windows() if w.title == title]
        return matches[0] if matches else None

    def x_windows(self, title):
        """X windows (ids) whose name is exactly `title`."""
        result = _bounded(["xdotool", "search", "--onlyvisible", "--name", f"^{_ere_escape(title)}$"], 15,
                          env=self.env, check_status=False)
        found = []
        for xid in result.stdout.decode().split():
            name = _bounded(["xdotool", "getwindowname", xid], 15, env=self.env, check_status=False)
            if name.stdout.decode("utf-8", errors="replace").rstrip("\n") == title:
                found.append(xid)
        return found

    def wait_window(self, title, timeout=30, process=None):
        """Waits for a window with exactly that title; returns its X window id. Fails at once
        when the program ends first."""
        process = process or getattr(self, "setup_process", None)
        deadline = time.monotonic() + timeout
        while True:
            found = self.x_windows(title)
            if found:
                return found[0]
            if process is not None and process.poll() is not None:
                raise TestFailure(f"the program ended (exit code {process.returncode}) without a window "
                                  f"titled {title!r}")
            if time.monotonic() > deadline:
                raise TestFailure(f"no window titled {title!r} within {timeout} s; on screen: "
                                  f"{[w.title for w in self.windows()]}")
            time.sleep(0.25)

    def wait_window_gone(self, title, timeout=15):
        deadline = time.monotonic() + timeout
        while self.x_windows(title):
            if time.monotonic() > deadline:
                raise TestFailure(f"the window titled {title!r} was still there after {timeout} s")
            time.sleep(0.25)

    def key(self, xid, *keys):
        """Sends keys (xdotool names: Return, Escape, alt+F4, ctrl+o) to that X window."""
        _bounded(["xdotool", "key", "--window", xid, *keys], 15, env=self.env, check_status=False)
        # xdotool presses a key on the keyboard (XTEST) while the window has it, and releases it
        # by a message to the window when the focus has gone meanwhile (the window closed by the
        # key itself): the X server then holds the key down and repeats it into whatever window
        # comes next. Released on the keyboard too; a key that is up already is left alone.
        _bounded(["xdotool", "keyup", *keys], 15, env=self.env, check_status=False)

    def type_text(self, xid, text):
        _bounded(["xdotool", "type", "--window", xid, "--delay", "20", text], 60, env=self.env, check_status=False)

    def screenshot(self, label):
        """The whole screen as <test folder>/NN-label.png."""
        self.shots += 1
        name = f"{self.shots:02d}-{re.sub(r'[^A-Za-z0-9]+', '-', label).strip('-').lower()}.png"
        path = self.folder / name
        _bounded(["import", "-window", "root", str(path)], 30, env=self.env, check_status=False)
        log(f"screenshot {path}")
        return path

    # -- the prefix's disk and registry -------------------------------------------------------

    def host_path(self, windows_path):
        """The host path of C:\\... or another mapped drive's path."""
        drive, _, rest = windows_path.partition(":")
        base = (self.prefix / "dosdevices" / f"{drive.lower()}:").resolve()
        return base.joinpath(*[part for part in re.split(r"[\\/]", rest) if part])

    def reg_query(self, key, value=None):
        """A value of the prefix's registry as (type, data), or None when it is not there."""
        arguments = ["reg", "query", key] + (["/v", value] if value is not None else [])
        result = self.wine(*arguments)
        if result.returncode != 0:
            return None
        for line in result.stdout.decode("utf-8", errors="replace").splitlines():
            match = re.match(r"^\s{4}(.*?)\s{4}(REG_[A-Z_]+)\s{4}?(.*)$", line.rstrip("\r"))
            if match and (value is None or match.group(1).lower() == value.lower()):
                return match.group(2), match.group(3)
        return None


# The Vista folder picker's class (CLSID_FileOpenDialog), which Windows XP does not have.
FILE_OPEN_DIALOG = r"HKLM\Software\Classes\CLSID\{DC1C5A9C-E88A-4dde-A5A1-60F82A20AEF7}"


def remove_vista_picker(wine):
    """Takes the Vista picker's class registration out of the prefix (both registry views), as on
    Windows XP: the folder dialog's browse button then opens the classic folder browser."""
    for view in ("32", "64"):
        wine.wine("reg", "delete", FILE_OPEN_DIALOG, "/f", f"/reg:{view}")
    check(not has_vista_picker(wine), "the Vista picker's class is still registered")


def has_vista_picker(wine):
    return wine.wine("reg", "query", FILE_OPEN_DIALOG).returncode == 0


def run_check_program(wine, program, *arguments, timeout=120):
    """Runs one of the check programs of win32/ (C:\\zeq-test\\PROGRAM.exe, a line "ok - ..." or
    "FAIL - ..." per check, then "N failure(s)"), keeps its report as PROGRAM.txt in the test's
    folder and fails unless every check passed. Returns the report."""
    result = wine.wine(f"C:\\zeq-test\\{program}.exe", *arguments, timeout=timeout)
    report = result.stdout.decode("utf-8", errors="replace")
    (wine.folder / f"{program}.txt").write_text(report)
    failed = [line for line in report.splitlines() if line.startswith("FAIL")]
    log(f"{report.count('ok - ')} checks passed")
    check(result.returncode == 0 and not failed and "0 failure(s)" in report,
          f"{program}.exe exited {result.returncode}:\n" + "\n".join(failed or report.splitlines()[-5:]))
    return report


def run_test(name, body, timeout=240, programs=("setup.exe", "wintext.exe"), session_class=WineSession):
    """Runs one test in a session of its own, as the Wine user; exits 0 (passed), 1 (failed) or
    77 (skipped; 1 under CI=true). `programs` are the Windows build's programs it needs; all but
    setup.exe are copied to C:\\zeq-test. `session_class` is called as `session_class(name, folder)`."""
    folder = output_root() / name
    # The last run's pressed CDs are root's: root removes them.
    remove_tree(folder)
    sys.exit(as_wine_user(lambda: _run_session(name, folder, body, timeout, programs, session_class)))


def _run_session(name, folder, body, timeout, programs, session_class):
    remove_tree(folder)
    folder.mkdir(parents=True)
    session = session_class(name, folder)

    def out_of_time(signum, frame):
        raise TestFailure(f"the test took longer than {timeout} s")

    signal.signal(signal.SIGALRM, out_of_time)
    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(1))
    signal.alarm(timeout)
    status = 1
    try:
        session.open(programs)
        body(session)
        status = 0
        log(f"{name}: passed")
    except Skip as reason:
        log(f"{name}: skipped: {reason}")
        status = skipped_status()
    except TestFailure as failure:
        log(f"{name}: FAILED: {failure}")
    except Exception:
        traceback.print_exc()
        log(f"{name}: FAILED with an error")
    finally:
        if status == 1 and session.env:
            try:
                session.screenshot("at failure")
            except Exception:
                pass
        signal.alarm(0)
        session.close()
        if os.environ.get("ZEQ_E2E_KEEP") != "1":
            shutil.rmtree(session.prefix, ignore_errors=True)
        log(f"{name}: screenshots and logs in {folder}")
    return status


def main():
    """`zeq_wine.py template`: makes the template prefix afresh (the first step of a test run)."""
    if sys.argv[1:] == ["template"]:
        if not (windows_build_dir() / "setup.exe").is_file():
            log("setup.exe is not built: no template prefix made, and no test can run")
            return skipped_status()
        return make_template_as_wine_user()
    print("usage: zeq_wine.py template", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
