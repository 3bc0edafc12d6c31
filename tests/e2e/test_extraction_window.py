#!/usr/bin/env python3
"""The extraction module's windows under Wine, through extraction_driver.exe, which calls the
module as setup.exe does with a plain window standing for the installer's current window:

- a large archive extracted slowly, twice, as the two archives of one installation: one progress
  window for both, which names the archive and its place ("1 de 2", "2 de 2"), follows the files,
  counts the megabytes of both archives together without ever going back and keeps answering
  while the work goes on; the installer's window is disabled under it from the first archive to
  the end of the installation;
- the damaged archive of the sample CD: the progress window goes, the error message names the
  archive and says it is damaged, and only after it is answered does "ERR" come back; no file of
  the archive is left on the disk;
- a file held by another program: the question names it; "try again" finishes the archive,
  "cancel" gives the failure message and "ERR";
- at 144 dpi the window and its controls are one and a half times as large."""
import random
import re
import subprocess
import sys
import time
import zipfile

from zeq_wine import (REPOSITORY, Skip, TestFailure, _die_with_parent, check, log, run_test,
                      windows_build_dir)

ERROR_TITLE = "ZEQ-Software      Erro de Instalação"
PROGRESS_TITLE = "A instalar ZEQ-Software"
INSTALLER_TITLE = "Instalação (teste)"
DAMAGED = r"portugal\mf\640\zeq640_2.in@"
MESSAGE_BOX_CLASS = "#32770"


def make_large_archive(path):
    """Eight files of 1 MiB of words in two folders: 32 pieces of 256 KiB to write."""
    rng = random.Random(640)
    words = ["artigo", "factura", "cliente", "stock", "preço", "armazém", "guia", "recibo"]
    names = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for i in range(8):
            name = f"{'dados' if i < 4 else 'programas'}/ficheiro{i}.txt"
            text = " ".join(rng.choice(words) for _ in range(200_000)).encode("cp1252")
            archive.writestr(name, text[: 1024 * 1024])
            names.append(name)
    return names


class Driver:
    """One run of extraction_driver.exe; stdout is read when it ends."""

    def __init__(self, wine, *arguments):
        self.process = subprocess.Popen(["wine", r"C:\zeq-test\extraction_driver.exe", *arguments],
                                        env=wine.env, stdout=subprocess.PIPE, stderr=wine.log_file,
                                        preexec_fn=_die_with_parent)
        wine.processes.append(self.process)

    def result(self, timeout=60):
        try:
            out, _ = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"extraction_driver.exe was still running after {timeout} s") from None
        return self.process.returncode, out.decode("utf-8", errors="replace").replace("\r\n", "\n").strip()


def wait_listed(wine, title, driver, class_name=None, timeout=30, listing=None):
    """The window with that title (and class) as wintext.exe lists it, once it is there (and
    `listing` gets every window of that moment). The X
    window is awaited first: a wintext.exe started while the driver's first windows are being
    made can wait under Wine until the driver ends."""
    wine.wait_window(title, timeout=timeout, process=driver.process)
    deadline = time.monotonic() + timeout
    while True:
        windows = wine.windows()
        for window in windows:
            if window.title == title and (class_name is None or window.class_name == class_name):
                if listing is not None:
                    listing[:] = windows
                return window
        if driver.process.poll() is not None:
            raise TestFailure(f"extraction_driver.exe ended ({driver.process.returncode}) without a window "
                              f"titled {title!r}")
        if time.monotonic() > deadline:
            raise TestFailure(f"no window titled {title!r} within {timeout} s")
        time.sleep(0.2)


def message_text(window):
    return "\n".join(t for t in window.texts("Static") if t)


def answer(wine, window, key):
    """Sends a key to that window only: the question and the progress window share a title."""
    for xid in wine.x_windows(window.title):
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", xid], env=wine.env,
                                  capture_output=True, text=True, timeout=15).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        if (int(values.get("X", -1)), int(values.get("Y", -1))) == window.rect[:2]:
            wine.key(xid, key)
            return
    raise TestFailure(f"no X window at {window.rect[:2]} for {window.title!r}")


def files_below(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file()) if folder.exists() else []


def amounts(text):
    """The megabytes done and in all of a text such as "12,4 MB de 200,6 MB"."""
    match = re.fullmatch(r"(\d+),(\d) MB de (\d+),(\d) MB", text)
    check(match, f"the progress window counts {text!r}")
    return int(match[1]) * 10 + int(match[2]), int(match[3]) * 10 + int(match[4])


def check_progress(wine, archive_names, archive_bytes):
    # Twice, as the two archives of an installation: the second replaces the files of the first.
    driver = Driver(wine, r"E:\grande.co@", r"C:\ZEQ", "--slow", "150", "--twice")
    listing = []
    window = wait_listed(wine, PROGRESS_TITLE, driver, listing=listing)
    wine.screenshot("progress window")
    statics = window.texts("Static")
    check(statics[:1] == ["A extrair o arquivo 1 de 2: grande.co@"], f"the progress window shows {statics}")
    check(any(c.class_name.lower() == "msctls_progress32" for c in window.controls),
          f"no progress bar in {[c.class_name for c in window.controls]}")
    installer = [w for w in listing if w.title == INSTALLER_TITLE]
    check(installer, f"the installer's window is not listed beside the progress window: {listing}")
    check(not installer[0].enabled, f"the installer's window takes input under the progress window: {installer[0]}")
    total_tenths = round(2 * archive_bytes / 100_000)

    # While the files are written the label follows them, the megabytes of both archives only go
    # up, and the window answers a message from another program within 2 s (window_answers.exe),
    # so its thread is serving it. The second archive comes in the same window.
    expected = {name.replace("/", "\\") for name in archive_names}
    seen, answers, done, second = [], [], [], None
    while driver.process.poll() is None:
        listed = [w for w in wine.windows() if w.title == PROGRESS_TITLE]
        if not listed:
            continue
        check(listed[0].handle == window.handle, "a second progress window came for the second archive")
        labels = listed[0].texts("Static")
        if len(labels) >= 3 and labels[2]:
            done.append(amounts(labels[2]))
        if labels[:1] == ["A extrair o arquivo 2 de 2: grande.co@"] and second is None:
            second = listed[0]
            wine.screenshot("progress window, second archive")
        if len(labels) >= 2 and labels[1]:
            check(labels[1] in expected, f"the progress window names {labels[1]!r}, not a file of the archive")
            if labels[1] not in seen:
                seen.append(labels[1])
        if second is None:
            answers += wine.wine(r"C:\zeq-test\window_answers.exe", PROGRESS_TITLE).stdout.decode().split("\r\n")[:-1]
        time.sleep(0.2)
    check(len(seen) >= 2, f"the progress window followed the files only as {seen}")
    check("no answer" not in answers and answers.count("answered") >= 2,
          f"asked while it worked, the progress window gave {answers}")
    check(done and all(total == total_tenths for _, total in done),
          f"the progress window counted {done}, of {total_tenths / 10} MB in all")
    check([d for d, _ in done] == sorted(d for d, _ in done) and done[0][0] < total_tenths // 2 < done[-1][0],
          f"the megabytes done went {[d for d, _ in done]}")

    check(second is not None, "the progress window never showed the second archive")
    code, out = driver.result()
    check((code, out) == (0, "action=UNZ code=0 owner=disabled\naction=UNZ code=0 owner=disabled\n"
                             "ended owner=enabled"),
          f"extracting a sound archive twice gave {code}, {out!r}")
    extracted = wine.host_path(r"C:\ZEQ")
    check(files_below(extracted) == sorted(archive_names),
          f"C:\\ZEQ holds {files_below(extracted)}")
    check(not wine.x_windows(PROGRESS_TITLE), "the progress window outlived the installation")


def check_damaged(wine):
    driver = Driver(wine, "D:\\" + DAMAGED, r"C:\ZEQDANO")
    box = wait_listed(wine, ERROR_TITLE, driver)
    wine.screenshot("damaged archive")
    text = message_text(box)
    check(f"O arquivo «D:\\{DAMAGED}» está danificado: " in text, f"the message says {text!r}")
    check("«dados\\artigos.txt»" in text, f"the message does not name the damaged entry: {text!r}")
    check(text.endswith("A instalação não pode continuar."), f"the message ends {text[-60:]!r}")
    check(not [w for w in wine.windows() if w.title == PROGRESS_TITLE], "the progress window is still up")
    time.sleep(0.5)
    check(driver.process.poll() is None, "the module returned before the message was answered")
    answer(wine, box, "Return")
    code, out = driver.result()
    check((code, out) == (1, "action=ERR code=1 owner=enabled"), f"the damaged archive gave {code}, {out!r}")
    left = files_below(wine.host_path(r"C:\ZEQDANO"))
    check(left == [], f"the failed extraction left {left}")


def check_in_use(wine):
    sound = r"D:\portugal\rm\640\zeq640_2.co@"
    # Tried again: the archive is extracted whole.
    driver = Driver(wine, sound, r"C:\ZEQUSO", "--in-use", "artigos.txt")
    question = wait_listed(wine, PROGRESS_TITLE, driver, MESSAGE_BOX_CLASS)
    wine.screenshot("file in use")
    text = message_text(question)
    check(text.startswith("O ficheiro «C:\\ZEQUSO\\dados\\artigos.txt» está a ser usado por outro programa"),
          f"the question says {text!r}")
    answer(wine, question, "Return")
    code, out = driver.result()
    check((code, out) == (0, "action=UNZ code=0 owner=enabled"), f"trying again gave {code}, {out!r}")
    check("dados/artigos.txt" in files_below(wine.host_path(r"C:\ZEQUSO")), "artigos.txt was not put in place")

    # Given up: the failure message, then "ERR".
    driver = Driver(wine, sound, r"C:\ZEQDESISTE", "--in-use", "artigos.txt")
    question = wait_listed(wine, PROGRESS_TITLE, driver, MESSAGE_BOX_CLASS)
    answer(wine, question, "Escape")
    box = wait_listed(wine, ERROR_TITLE, driver)
    wine.screenshot("file in use given up")
    text = message_text(box)
    check(text.startswith("O ficheiro «dados\\artigos.txt» está a ser usado por outro programa"),
          f"the message says {text!r}")
    check(f"«{sound}»" in text, f"the message does not name the archive: {text!r}")
    answer(wine, box, "Return")
    code, out = driver.result()
    check((code, out) == (1, "action=ERR code=1 owner=enabled"), f"giving up gave {code}, {out!r}")


def check_scaled(wine):
    """At 144 dpi every measure of the window is one and a half times its measure at 96 dpi."""
    result = wine.wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                       "/d", "144", "/f")
    check(result.returncode == 0, "the dpi could not be set")
    driver = Driver(wine, r"E:\grande.co@", r"C:\ZEQ144", "--slow", "60")
    window = wait_listed(wine, PROGRESS_TITLE, driver)
    wine.screenshot("progress window at 144 dpi")
    sizes = [(c.class_name, c.rect[2] - c.rect[0], c.rect[3] - c.rect[1]) for c in window.controls]
    # 408 x 20 units for each label and the bar.
    check(sizes == [("Static", 612, 30)] * 3 + [("msctls_progress32", 612, 30)],
          f"at 144 dpi the progress window's controls are {sizes}")
    code, out = driver.result()
    check((code, out) == (0, "action=UNZ code=0 owner=enabled"), f"at 144 dpi the extraction gave {code}, {out!r}")


def body(wine):
    build = windows_build_dir()
    programs = [build / "extraction_driver.exe", build / "window_answers.exe"]
    parts = build / "cd-parts"
    if not all(p.is_file() for p in programs) or not parts.is_dir():
        raise Skip(f"extraction_driver.exe, window_answers.exe or cd-parts is not built in {build}")
    tools = wine.drive_c / "zeq-test"
    tools.mkdir(parents=True, exist_ok=True)
    for program in programs:
        (tools / program.name).write_bytes(program.read_bytes())

    cd = wine.folder / "cd"
    subprocess.run([sys.executable, str(REPOSITORY / "tools" / "sample_cd" / "make_sample_cd.py"),
                    "--setup", str(wine.setup_exe), "--parts", str(parts), "--out", str(cd),
                    "--damage", DAMAGED], check=True, timeout=180, stdout=subprocess.DEVNULL)
    wine.map_drive("d", cd)
    large = wine.folder / "grande"
    large.mkdir()
    names = make_large_archive(large / "grande.co@")
    wine.map_drive("e", large)

    check_progress(wine, names, (large / "grande.co@").stat().st_size)
    check_damaged(wine)
    check_in_use(wine)
    check_scaled(wine)
    log("progress, damaged archive, file in use and 144 dpi as expected")


if __name__ == "__main__":
    run_test("extraction_window", body, timeout=280)
