"""Faults of the machine around setup.exe under Wine, for the tests test_fault_*.py: a small file
system of our own as a drive (full, or out of room for new files), a folder nothing can be
written to, a file another program holds, and what a folder held before the run.

Mounting needs the right to mount (root, as in the test containers); without it a test that
needs a mount is skipped and says why.
"""

import os
import re
import select
import subprocess
import time
from pathlib import Path

from zeq_roads import CLOSING_TITLE, ERROR_TITLE, MAIN_TITLE, PROGRESS_TITLE, message_text
from zeq_wine import Skip, TestFailure, _bounded, _die_with_parent, check, log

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

def _mount(arguments, what):
    result = _bounded(["mount", *arguments], 30, check_status=False)
    if result.returncode != 0:
        raise Skip(f"cannot mount {what} here: {result.stderr.decode(errors='replace').strip()}")


def unmount(point):
    """Unmounts; lazily when Wine still has something open there, so the test never leaves a mount."""
    result = _bounded(["umount", str(point)], 30, check_status=False)
    if result.returncode != 0:
        log(f"umount {point}: {result.stderr.decode(errors='replace').strip()}; unmounting lazily")
        _bounded(["umount", "-l", str(point)], 30, check_status=False)


class SmallDrive:
    """A tmpfs of `size` bytes (and at most `inodes` files and folders when given) at a host
    folder, to be mapped as a drive of the prefix."""

    def __init__(self, point, size, inodes=None):
        self.point = Path(point)
        self.size = size
        self.inodes = inodes

    def __enter__(self):
        self.point.mkdir(parents=True, exist_ok=True)
        options = f"size={self.size},mode=0755" + (f",nr_inodes={self.inodes}" if self.inodes else "")
        _mount(["-t", "tmpfs", "-o", options, "zeq-fault", str(self.point)], f"a tmpfs ({options})")
        return self

    def __exit__(self, *exc):
        unmount(self.point)
        return False

    def free_bytes(self):
        stat = os.statvfs(self.point)
        return stat.f_bavail * stat.f_frsize

    def free_inodes(self):
        return os.statvfs(self.point).f_favail

    def fill_to(self, free, name="dados/arquivo-morto.dat"):
        """Writes one file of filler so that exactly `free` bytes stay free."""
        path = self.point.joinpath(*name.split("/"))
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"")
        room = self.free_bytes()
        check(room > free, f"the drive has only {room} bytes free, less than the {free} wanted")
        path.write_bytes(bytes(range(256)) * ((room - free) // 256) + b"\0" * ((room - free) % 256))
        check(self.free_bytes() == free, f"the drive has {self.free_bytes()} bytes free, expected {free}")


class ReadOnlyFolder:
    """A host folder made read-only for everyone, root and Wine included: bound onto itself and
    the binding remounted read-only (what a folder without the right to write is to Windows)."""

    def __init__(self, folder):
        self.folder = Path(folder)

    def __enter__(self):
        _mount(["--bind", str(self.folder), str(self.folder)], f"{self.folder} onto itself")
        try:
            _mount(["-o", "remount,bind,ro", str(self.folder)], f"{self.folder} read-only")
        except BaseException:
            unmount(self.folder)
            raise
        return self

    def __exit__(self, *exc):
        unmount(self.folder)
        return False


# ------------------------------------------------------------------------------------------------
# Another program holding a file

class FileHolder:
    """hold_file.exe keeping a file of the prefix open for reading and writing, sharing nothing."""

    def __init__(self, wine, windows_path):
        self.wine = wine
        self.release = wine.drive_c / "zeq-test" / "release-hold"
        self.release.unlink(missing_ok=True)
        self.process = subprocess.Popen(
            ["wine", r"C:\zeq-test\hold_file.exe", windows_path, r"C:\zeq-test\release-hold"],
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


def extraction_failure(road):
    """The extraction module's message, waited for through the progress (the closing message
    coming instead fails the test), and what it says before "A instalação não pode continuar."."""
    box = road.watch_progress(ERROR_TITLE, forbid=(CLOSING_TITLE,))
    road.screenshot("extraction failure", box)
    text = message_text(box)
    check(text.endswith(CANNOT_GO_ON), f"the message does not end by saying the installation cannot go on: {text!r}")
    return box, text[:-len(CANNOT_GO_ON)]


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


def attributes(wine, windows_path):
    """The attribute letters "attrib" shows for a file or folder (such as "A    R")."""
    output = wine.wine("cmd", "/c", "attrib", windows_path).stdout.decode("utf-8", errors="replace")
    for line in output.splitlines():
        match = re.match(r"^(.{11})\s*(\S.*)$", line.rstrip("\r"))
        if match and match.group(2).lower() == windows_path.lower():
            return match.group(1).strip()
    raise TestFailure(f"attrib said nothing of {windows_path}: {output!r}")


def set_read_only(wine, *windows_paths):
    """Gives files and folders the read-only attribute the Windows way, through "attrib +r"."""
    for path in windows_paths:
        wine.wine("cmd", "/c", "attrib", "+r", path)
