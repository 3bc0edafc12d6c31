"""The toolkit's panels under Wine, through panel_driver.exe, for the test_panels_* tests.

A PanelSession is a WineSession (zeq_wine.py) that needs panel_driver.exe and wintext.exe of the
Windows build, not setup.exe. It puts the sample CD's panel bitmaps and toolkit configuration in
C:\\zeq-panels (named by "sp2cfg", as on the CD), and can run at another dpi (with a larger
`xvfb_screen`). Wine's own fonts come with the template prefix.

    def body(wine):
        run = wine.driver("PSETACT")
        xid = run.wait_ready()
        wine.key(xid, "alt+p")
        check(run.answer() == ("281", "", None), ...)
"""

import os
import select
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import zeq_wine  # noqa: E402
from zeq_wine import TestFailure, check, log  # noqa: E402

sys.path.insert(0, str(zeq_wine.REPOSITORY / "tools" / "sample_cd"))

TITLE = "ZEQ-Software (Setup)"
PANELS_FOLDER = "C:\\zeq-panels"


class DriverRun:
    """One panel_driver.exe: its output lines as they come."""

    def __init__(self, session, process):
        self.session = session
        self.process = process
        self.buffer = b""
        self.lines = []

    def next_line(self, timeout=30):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TestFailure(f"panel_driver said nothing within {timeout} s (so far: {self.lines})")
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 4096)
                if not chunk:
                    raise TestFailure(f"panel_driver ended (exit code {self.process.wait(10)}); it said {self.lines}")
                self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        text = line.decode("utf-8", errors="replace").rstrip("\r")
        self.lines.append(text)
        return text

    def wait_ready(self):
        """Waits until the panel is on screen and waiting; returns its X window id."""
        line = self.next_line()
        check(line.startswith("ready"), f"panel_driver began with {line!r}")
        xid = self.session.wait_window(TITLE, process=self.process)
        time.sleep(0.5)  # the conversation takes the keyboard focus
        return xid

    def answer(self, timeout=20):
        """The next conversation's end: (key code, field name, field data or None). The driver
        says "key CODE field NAME [data DATA]", NAME empty when no field is reported."""
        line = self.next_line(timeout)
        check(line.startswith("key ") and " field " in line, f"panel_driver said {line!r}")
        code, _, rest = line[len("key "):].partition(" field ")
        name, separator, data = rest.partition(" data ")
        return code, name, data if separator else None

    def finish(self, timeout=20):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"panel_driver was still running after {timeout} s; it said {self.lines}") from None
        check(status == 0, f"panel_driver ended with {status}; it said {self.lines}")


class PanelSession(zeq_wine.WineSession):
    dpi = 96

    def open(self, programs):
        super().open(programs)
        self.write_panel_files(self.host_path(PANELS_FOLDER))
        if self.dpi != 96:
            result = self.wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                               "/d", str(self.dpi), "/f")
            check(result.returncode == 0, "the dpi could not be set")
            zeq_wine.stop_wineserver(self.env)
        log(f"{self.name}: panels in {PANELS_FOLDER}, screen {self.xvfb_screen}, {self.dpi} dpi")

    @staticmethod
    def write_panel_files(folder, leave_out=()):
        """The toolkit configuration and the panel bitmaps, as the sample CD has them."""
        import make_sample_cd as cd
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "zeqsp2.cfg").write_bytes(cd.toolkit_configuration("zeqsp2.cfg", "janelas"))
        for name in cd.BITMAP_SIZES:
            if name not in leave_out:
                (folder / name).write_bytes(cd.make_bitmap(name))

    def driver(self, *arguments, configuration=PANELS_FOLDER + "\\zeqsp2.cfg", cwd="C:\\"):
        """Starts panel_driver.exe, by default in C:\\ (not the bitmaps' folder: they are found
        through "sp2cfg"); no configuration leaves "sp2cfg" unset."""
        env = dict(self.env)
        env.pop("sp2cfg", None)
        if configuration:
            env["sp2cfg"] = configuration
        process = subprocess.Popen(["wine", "C:\\zeq-test\\panel_driver.exe", *arguments], cwd=str(self.host_path(cwd)),
                                   env=env, stdout=subprocess.PIPE, stderr=self.log_file,
                                   preexec_fn=zeq_wine._die_with_parent)
        self.processes.append(process)
        return DriverRun(self, process)

    def panel_window(self):
        window = self.window_titled(TITLE)
        check(window is not None, f"no window titled {TITLE!r}")
        return window

    def control(self, window, text):
        found = [c for c in window.controls if c.text == text]
        check(found, f"no control {text!r} in {[c.text for c in window.controls]}")
        return found[0]

    def region_mean(self, screenshot, rect):
        """The mean brightness (0 black to 1 white) of a screen rectangle in a screenshot."""
        left, top, right, bottom = rect
        result = zeq_wine._bounded(["convert", str(screenshot), "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                                    "-colorspace", "gray", "-format", "%[fx:mean]", "info:"], 30)
        return float(result.stdout.decode())

    def region_difference(self, first, second, rect=None):
        """How many pixels of a screen rectangle differ between two images (a screenshot and
        another screenshot, or a bitmap of the rectangle's size)."""
        def part(image):
            if rect is None or not str(image).endswith(".png"):
                return [str(image)]
            left, top, right, bottom = rect
            return ["(", str(image), "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage", ")"]
        result = zeq_wine._bounded(["compare", "-metric", "AE", "-fuzz", "3%", *part(first), *part(second), "null:"],
                                   30, check_status=False)
        words = result.stderr.decode().split()
        check(words, f"compare could not compare {first} with {second}")
        return int(float(words[0]))

    def click(self, x, y):
        zeq_wine._bounded(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], 15, env=self.env,
                          check_status=False)

    def click_control(self, window, text):
        left, top, right, bottom = self.control(window, text).rect
        self.click((left + right) // 2, (top + bottom) // 2)

    def click_close_button(self, window):
        """The close button of the frame Wine draws: the top right corner of the caption."""
        left, top, right, bottom = window.rect
        self.click(right - 14, top + 11)


def run_panel_test(name, body, session_class=PanelSession, timeout=280):
    """zeq_wine.run_test with a PanelSession, which needs panel_driver.exe instead of setup.exe."""
    zeq_wine.run_test(name, body, timeout=timeout, programs=("panel_driver.exe", "wintext.exe"),
                      session_class=session_class)
