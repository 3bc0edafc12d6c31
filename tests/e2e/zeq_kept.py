"""An installation kept whole, for the tests test_kept_*.py and the faults that end a run: what
the installer says of the disk when it cannot go on, digests of what an installation touches (the
install folder, the runtime folder, the registry files) to compare before and after, an earlier
installation made by the installer itself, and a newer CD to update it from.
"""

import hashlib
import os
import signal
import time
import zipfile
from pathlib import Path

from zeq_faults import CANNOT_GO_ON, USER_FILES, write_files
from zeq_roads import (CLOSING_TITLE, ERROR_TITLE, MAIN_TITLE, MESSAGE_BOX_CLASS, PROGRESS_TITLE, TYPICAL_FOLDER, Road,
                       check_typical_result, component_archives, host_file, make_full_cd, message_text, typical_road)
from zeq_wine import TestFailure, check, log

KEPT_NOTE = "A instalação anterior foi mantida tal como estava."
NOTHING_LEFT_NOTE = "Nada desta instalação ficou no disco."
RECOVERY_TITLE = "Instalação Interrompida"
# The journal, in the installer's own folder in the Windows folder.
JOURNAL = r"c:\windows\zeqinst\zeqinst.jnl"
RECOVERED_TEXT = "A última instalação foi interrompida. A instalação anterior foi reposta tal como estava."
NOTHING_LEFT_TEXT = "A última instalação foi interrompida. Nada dela ficou no disco."
RUNNING_TITLE = "Instalação em Curso"
RUNNING_TEXT = ("Já está a decorrer uma instalação do ZEQ-Software neste computador. Espere que termine: "
                "esta termina aqui sem nada alterar.")


def failure_text(road, note):
    """The extraction module's message, waited for through the progress: what it says before
    "A instalação não pode continuar.", which `note` must follow."""
    box = road.watch_progress(ERROR_TITLE, forbid=(CLOSING_TITLE,))
    road.screenshot("extraction failure", box)
    text = message_text(box)
    ending = f"{CANNOT_GO_ON} {note}"
    check(text.endswith(ending), f"the message does not end {ending!r}: {text!r}")
    return box, text[:-len(ending)]


def digest(wine, folder=TYPICAL_FOLDER, runtime="mf"):
    """What an installation touches, file by file: the install folder, the runtime folder (which
    holds its registry file, and the ZEQEXE copies of the controls when Windows is on C:) and
    the other runtime's registry file. Name (lower case) to the SHA-256 of the bytes, folders
    marked; a missing folder is marked missing."""
    other = "rm" if runtime == "mf" else "mf"
    state = {}
    for windows_path in (folder, f"c:\\zeqexe{runtime}", f"c:\\zeqexe{other}\\zeqinst.dir"):
        path = host_file(wine, windows_path)
        key = windows_path.lower()
        if path.is_file():
            state[key] = hashlib.sha256(path.read_bytes()).hexdigest()
        elif not path.is_dir():
            state[key] = "missing"
        else:
            state[key] = "folder"
            for inner in sorted(path.rglob("*")):
                name = f"{key}\\{inner.relative_to(path).as_posix().lower()}"
                state[name] = "folder" if inner.is_dir() else hashlib.sha256(inner.read_bytes()).hexdigest()
    return state


def check_same_digest(before, after, what):
    changed = sorted(n for n in before if after.get(n) != before[n])
    added = sorted(set(after) - set(before))
    check(not changed and not added, f"{what}: changed or gone {changed}, added {added}")
    log(f"{what}: {len(before)} files and folders as they were")


def check_nothing_left(wine, before, folder=TYPICAL_FOLDER):
    """A new installation that failed: the disk it touches is as it was, no runtime folder or
    registry file either."""
    check_same_digest(before, digest(wine, folder), "a new installation that failed")
    check(before.get("c:\\zeqexemf") == "missing", "the runtime folder was there before the installation")


def earlier_installation(wine, folder=TYPICAL_FOLDER):
    """Release 1 installed by the installer from its CD into `folder` (c:\\usr\\zeq), with the
    shop's own files beside it; returns that CD."""
    cd = make_full_cd(wine, wine.folder / "cd-release-1")
    write_files(host_file(wine, folder), USER_FILES)
    typical_road(Road(wine), cd, folder=folder)
    check_typical_result(wine, cd, folder)
    return cd


def newer_cd(wine, damage=None, grow=None):
    """The CD of the next release: every archive's files (and the documents) with other bytes, one
    file more in each archive (in "programas", or in its runtime folder for a runtime archive).
    `grow`: archive name to a number of bytes added to its first file
    (hard to compress, so that its extraction takes time and room)."""
    cd = make_full_cd(wine, wine.folder / "cd-release-2", damage=damage)
    edition = cd / "portugal" / "mf" / "640"
    archives = [cd / "runtimes" / "zeqexemf.ex@", cd / "runtimes" / "zeqexemf.co@"]
    archives += [edition / name for name in component_archives("pos", "mf", "0")]
    for path in archives:
        if damage and path == cd / damage.replace("\\", "/"):
            continue
        extra = (grow or {}).get(path.name, 0)
        rewrite_archive(path, extra)
    for name in ("ZEQROT.TXT", "pos06400.doc", "emp06400.doc"):
        path = edition / name
        make_writable(path)
        path.write_bytes(path.read_bytes() + b"\r\nrelease 2\r\n")
    return cd


def make_writable(path):
    os.chmod(path.parent, 0o755)
    os.chmod(path, 0o644)


def rewrite_archive(path, extra_bytes=0):
    with zipfile.ZipFile(path) as old:
        entries = [(info, old.read(info)) for info in old.infolist()]
    make_writable(path)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as new:
        first = True
        for info, data in entries:
            if info.is_dir():
                new.writestr(info, data)
                continue
            data = data + b"\r\nrelease 2\r\n"
            if first and extra_bytes:
                data += os.urandom(extra_bytes)
            first = False
            new.writestr(info.filename, data)
        # A runtime archive, extracted into c:\\, writes only into its runtime folder.
        folder = path.stem if path.parent.name == "runtimes" else "programas"
        new.writestr(f"{folder}/novo-{path.name}.txt", b"new in release 2\r\n")


def start_update(road, cd, folder=TYPICAL_FOLDER):
    """From the main window's list of earlier installations, F2 on the one in `folder`; returns
    the folder dialog, which starts there."""
    road.start_from_cd(cd)
    window = road.wait_panel("PSETUP")
    road.key(window, "F2")
    dialog = road.wait_folder_dialog()
    initial = road.folder_in_dialog(dialog)
    check(initial.lower() == folder, f"the folder dialog starts at {initial!r}")
    return dialog


def wait_question(road, timeout=150):
    """The extraction module's question about a file in use: a message box with the progress
    window's title, waited for through X (while the module works, wintext.exe would wait)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if len(road.wine.x_windows(PROGRESS_TITLE)) >= 2 or road.wine.x_windows(ERROR_TITLE):
            for w in road.setup_windows()[0]:
                if w.title == PROGRESS_TITLE and w.class_name == MESSAGE_BOX_CLASS:
                    return road.settle(w)
            check(not road.wine.x_windows(ERROR_TITLE), "the extraction failed without asking about the file")
        check(road.process.poll() is None, "setup.exe ended without asking about the file in use")
        time.sleep(0.1)
    raise TestFailure(f"no question about a file in use within {timeout} s")


def kill_setup(road):
    """setup.exe killed as the power going off would end it: nothing of it runs after."""
    os.kill(road.process.pid, signal.SIGKILL)
    road.process.wait(30)
    log("setup.exe killed")


def recovery_message(road, cd, expected_text, answer=True):
    """setup.exe started again: the message about the installation cut off comes before its first
    window; answered, the main window follows."""
    road.start_in(Path(cd) / "autorun" / "bin", first_title=RECOVERY_TITLE)
    box = road.wait_titled(RECOVERY_TITLE, shot="recovery message")
    text = message_text(box)
    check(text == expected_text, f"the message says {text!r}, expected {expected_text!r}")
    check(not road.wine.x_windows(MAIN_TITLE), "the main window came before the recovery message")
    if answer:
        road.key(box, "Return")
    return box


def second_setup(wine, first, cd, phase, read_text=True):
    """setup.exe started again while `first` runs: it says that an installation is running and
    ends, answered; the first goes on."""
    second = Road(wine)
    second.start_in(Path(cd) / "autorun" / "bin", first_title=RUNNING_TITLE)
    if read_text:
        box = second.wait_titled(RUNNING_TITLE, shot=f"second setup during {phase}")
        check(message_text(box) == RUNNING_TEXT, f"during {phase} the second says {message_text(box)!r}")
        second.key(box, "Return")
    else:
        # The first is busy extracting: its windows may not answer wintext.exe, X does.
        wine.screenshot(f"second setup during {phase}")
        wine.key(wine.x_windows(RUNNING_TITLE)[0], "Return")
    second.wait_end(60)
    wine.setup_process = first.process
    check(first.process.poll() is None, f"the first setup.exe ended when the second started during {phase}")
    log(f"during {phase}: the second setup.exe said an installation is running and ended")


def own_files(wine):
    """The installer's own folder (the journal and the lock), name to bytes."""
    folder = host_file(wine, JOURNAL).parent
    return {p.name.lower(): p.read_bytes() for p in folder.iterdir()} if folder.is_dir() else {}


def recovered_and_left(wine, cd, second=False):
    """setup.exe started again after a run cut off: it says it put the earlier installation
    back, then shows its main window, where F3 ends the run; the journal is gone. With `second`,
    another setup.exe is started while the message waits: it says an installation is running
    and ends, the disk as the recovery left it."""
    road = Road(wine)
    box = recovery_message(road, cd, RECOVERED_TEXT, answer=not second)
    if second:
        restored = digest(wine)
        second_setup(wine, road, cd, "the recovery message")
        check_same_digest(restored, digest(wine), "the disk while the recovery message waits")
        road.key(box, "Return")
    window = road.wait_panel("PSETUP")
    road.key(window, "F3")
    road.wait_end(60)
    check(not host_file(wine, JOURNAL).exists(), "the journal is still there after the recovery")


def check_no_installation_left(wine):
    """Nothing of a new installation that failed on C:: no runtime folder, no registry file."""
    for path in (r"c:\zeqexemf", r"c:\zeqexerm"):
        check(not host_file(wine, path).exists(), f"{path} is left after the failed installation")
