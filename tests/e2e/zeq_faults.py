"""Faults of the machine around setup.exe under Wine, for the tests test_fault_*.py: a small file
system of our own as a drive (full, or out of room for new files), a folder nothing can be
written to, a file another program holds, and what a folder held before the run.

Mounting needs the right to mount: the test runs as the Wine user, and the root side of the test
(zeq_wine.ask_root, when the test was started as root, as in the test containers) mounts for it.
Without it a test that needs a mount is skipped and says why.
"""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from zeq_roads import CLOSING_TITLE, ERROR_TITLE, MAIN_TITLE, PROGRESS_TITLE, message_text
from zeq_wine import Skip, TestFailure, _die_with_parent, ask_root, check, log, output_root

# What a user keeps beside the suite in its folder, and an earlier installation's copies of files
# the archives bring again (with other contents).
USER_FILES = {
    "dados/clientes.dat": b"CLIENTE;0001;Loja da Baixa\r\nCLIENTE;0002;Armaz\xe9m Norte\r\n" * 40,
    "notas.txt": b"C\xf3pia de seguran\xe7a feita antes da actualiza\xe7\xe3o.\r\n",
}
EARLIER_SUITE_FILES = {
    "programas/rodez.cfg": b"configuracao antiga\r\n",
    "rodez.bat": b"@echo versao antiga\r\n",
    "dados/artigos.txt": b"artigos da versao 6.39\r\n",
}


def write_files(folder, files):
    folder = Path(folder)
    for name, data in files.items():
        path = folder.joinpath(*name.split("/"))
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def snapshot(folder):
    """Every file below a host folder (relative name with "/" to bytes) and every folder."""
    folder = Path(folder)
    files, folders = {}, set()
    for path in sorted(folder.rglob("*")):
        name = path.relative_to(folder).as_posix()
        if path.is_dir():
            folders.add(name)
        else:
            files[name] = path.read_bytes()
    return files, folders


def check_kept(before, folder, what):
    """The folder holds what it held before, byte for byte, and nothing more."""
    files, folders = snapshot(folder)
    old_files, old_folders = before
    changed = sorted(n for n in old_files if files.get(n) != old_files[n])
    added = sorted(set(files) - set(old_files)) + sorted(f"{n}/" for n in folders - old_folders)
    gone = sorted(f"{n}/" for n in old_folders - folders)
    check(not changed and not added and not gone,
          f"{what} changed: damaged or lost {changed}, added {added}, folders lost {gone}")


def check_files(folder, expected, what):
    """Each named file below the host folder holds exactly the bytes given."""
    for name, data in expected.items():
        path = Path(folder).joinpath(*name.split("/"))
        check(path.is_file(), f"{what}: {name} is missing")
        got = path.read_bytes()
        check(got == data, f"{what}: {name} holds {len(got)} bytes that differ from the {len(data)} expected")


# ------------------------------------------------------------------------------------------------
# Mounts of our own

def _mount(op, point, what, **fields):
    """Has root mount; a machine that does not let the test mount skips it, any other failure
    fails it."""
    answer = ask_root(op, point, **fields)
    if answer is None:
        raise Skip(f"mounting {what} needs root")
    status, said = answer
    if status != 0:
        if re.search(r"permission denied|must be superuser|operation not permitted", said, re.IGNORECASE):
            raise Skip(f"this machine lets no test mount {what}: {said}")
        raise TestFailure(f"mounting {what} failed: {said}")


def unmount(point):
    """Unmounts; lazily when Wine still has something open there, so the test never leaves a mount."""
    answer = ask_root("umount", point)
    if answer and answer[0] != 0:
        log(f"umount {point}: {answer[1]}")


def mount_point(name):
    """A new host folder for a mount, outside the test's folder and prefix: a mount left behind by
    a killed test never stands in the way of the next run, which empties those."""
    root = output_root() / "fault-mounts"
    root.mkdir(parents=True, exist_ok=True)
    return Path(tempfile.mkdtemp(prefix=f"{name}.", dir=root))


class _Mounted:
    """A host folder of our own (`point`) with something mounted on it; at the end unmounted and
    removed, whatever the test did."""

    point = None
    mounted = None  # where the mount is, when not `point` itself

    def mount(self, op, what, **fields):
        """Has root mount onto `mounted` (or `point`); when that fails the folder goes again."""
        try:
            _mount(op, self.mounted or self.point, what, **fields)
        except BaseException:
            shutil.rmtree(self.point, ignore_errors=True)
            raise

    def __exit__(self, *exc):
        unmount(self.mounted or self.point)
        shutil.rmtree(self.point, ignore_errors=True)
        return False


class SmallDrive(_Mounted):
    """A tmpfs of `size` (and at most `inodes` files and folders when given) mapped as a drive of
    the prefix."""

    def __init__(self, wine, letter, size, inodes=None):
        self.wine = wine
        self.letter = letter
        self.size = size
        self.inodes = inodes
        self.point = None

    def __enter__(self):
        self.point = mount_point(f"{self.wine.name}-drive-{self.letter}")
        # Owned by the Wine user (root adds its uid and gid).
        options = f"size={self.size},mode=0755" + (f",nr_inodes={self.inodes}" if self.inodes else "")
        self.mount("tmpfs", f"a tmpfs ({options})", options=options)
        self.wine.map_drive(self.letter, self.point)
        return self

    def free_bytes(self):
        stat = os.statvfs(self.point)
        return stat.f_bavail * stat.f_frsize

    def free_inodes(self):
        return os.statvfs(self.point).f_favail

    def fill_to(self, free, name="dados/arquivo-morto.dat"):
        """Writes one file of filler so that exactly `free` bytes (whole pages) stay free."""
        path = self.point.joinpath(*name.split("/"))
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"")
        room = self.free_bytes()
        check(room > free, f"the drive has only {room} bytes free, less than the {free} wanted")
        path.write_bytes(bytes(range(256)) * ((room - free) // 256) + b"\0" * ((room - free) % 256))
        check(self.free_bytes() == free, f"the drive has {self.free_bytes()} bytes free, expected {free}")


class ReadOnlyFolder(_Mounted):
    """A folder nothing can write to, root and Wine included: `name` holding `files` on a drive
    of its own (`letter`), the folder bound onto itself and the binding remounted read-only (what
    a folder without the right to write is to Windows). Bound in place, not linked in: a link on
    the way to the install folder is refused before anything is written."""

    def __init__(self, wine, letter, name, files):
        self.wine = wine
        self.letter = letter
        self.name = name
        self.files = files

    @property
    def windows_path(self):
        return f"{self.letter}:\\{self.name}"

    @property
    def folder(self):
        return self.point / self.name

    def __enter__(self):
        self.point = mount_point(f"{self.wine.name}-read-only")
        write_files(self.folder, self.files)
        self.mounted = self.folder
        self.mount("bind-read-only", f"{self.folder} read-only onto itself")
        self.wine.map_drive(self.letter, self.point)
        return self


# ------------------------------------------------------------------------------------------------
# Another program holding a file

class FileHolder:
    """hold_file.exe keeping a file of the prefix open for reading and writing, sharing nothing;
    with `load`, a library loaded as a program that runs it (renamed, not removed, while held)."""

    def __init__(self, wine, windows_path, load=False):
        self.wine = wine
        self.release = wine.drive_c / "zeq-test" / "release-hold"
        self.release.unlink(missing_ok=True)
        self.process = subprocess.Popen(
            ["wine", r"C:\zeq-test\hold_file.exe", *(["--load"] if load else []), windows_path,
             r"C:\zeq-test\release-hold"],
            env=wine.env, stdout=subprocess.PIPE, stderr=wine.log_file, preexec_fn=_die_with_parent)
        wine.processes.append(self.process)
        line = self._line(30)
        check(line == "held", f"hold_file.exe could not hold {windows_path}: {line!r}")
        log(f"hold_file.exe holds {windows_path}")

    def _line(self, timeout):
        deadline = time.monotonic() + timeout
        out = b""
        while not out.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.process.stdout], [], [], max(left, 0))
            if not ready:
                raise TestFailure(f"hold_file.exe said nothing within {timeout} s")
            chunk = self.process.stdout.read1(256)
            if not chunk:
                break
            out += chunk
        return out.decode(errors="replace").strip()

    def let_go(self):
        """Lets the file go and waits for the program to end."""
        self.release.write_bytes(b"")
        check(self._line(30) == "released", "hold_file.exe did not let the file go")
        self.process.wait(30)


# ------------------------------------------------------------------------------------------------
# The end of a failed run

CANNOT_GO_ON = "\n\nA instalação não pode continuar."
# What the message then says of the disk, for a new installation and for an update (the
# installer undoes it).
NOTHING_LEFT = " Nada desta instalação ficou no disco."
KEPT = " A instalação anterior foi mantida tal como estava."


def extraction_failure(road, after=NOTHING_LEFT):
    """The extraction module's message, waited for through the progress (the closing message
    coming instead fails the test), and what it says before "A instalação não pode continuar.",
    which `after` follows."""
    box = road.watch_progress(ERROR_TITLE, forbid=(CLOSING_TITLE,))
    road.screenshot("extraction failure", box)
    text = message_text(box)
    ending = CANNOT_GO_ON + after
    check(text.endswith(ending), f"the message does not end by saying the installation cannot go on: {text!r}")
    return box, text[:-len(ending)]


def answer_and_check_end(road, box):
    """Answers the message; the run ends with every window of the installer closed and no
    closing message."""
    check([t.replace("&", "") for t in box.texts("Button")] == ["OK"],
          f"the message has the buttons {box.texts('Button')}")
    road.key(box, "Return")
    road.wait_end(60)
    left = [t for t in (MAIN_TITLE, ERROR_TITLE, PROGRESS_TITLE, CLOSING_TITLE) if road.wine.x_windows(t)]
    check(not left, f"windows of the installer are still on screen after the run: {left}")
    road.screenshot("after the run")


def attributes(wine, *windows_paths):
    """The attribute letters "attrib" shows for files and folders (such as "A    R"), by path."""
    output = wine.wine("cmd", "/c", " & ".join(f"attrib {path}" for path in windows_paths)).stdout
    shown = {}
    for line in output.decode("utf-8", errors="replace").splitlines():
        match = re.match(r"^(.{11})\s*(\S.*)$", line.rstrip("\r"))
        if match:
            shown[match.group(2).lower()] = match.group(1).strip()
    missing = [path for path in windows_paths if path.lower() not in shown]
    check(not missing, f"attrib said nothing of {missing}: {output!r}")
    return {path: shown[path.lower()] for path in windows_paths}


def set_read_only(wine, *windows_paths):
    """Gives files and folders the read-only attribute the Windows way, through "attrib +r"."""
    wine.wine("cmd", "/c", " & ".join(f"attrib +r {path}" for path in windows_paths))
