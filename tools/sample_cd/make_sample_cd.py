#!/usr/bin/env python3
"""Generates the sample installation CD of the ZEQ suite, of the tree's version, as a folder.

    make_sample_cd.py --setup PATH_TO_setup.exe --parts DIR --out CD_FOLDER
                      [--minimal] [--damage RELPATH] [--newer] [--version 6.40]

The tree is the same, byte for byte, on every run: zip entries carry fixed dates and
attributes and are written in name order, bitmaps are written from raw pixels (no time
stamps), and every file and folder gets the same modification time.

Needs Python 3 and ImageMagick's `convert` (for the drawings) with the Carlito fonts.
"""

import argparse
import io
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib
from functools import lru_cache
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import choice_tables  # noqa: E402

# ----------------------------------------------------------------------------------------------
# Fixed facts of the CD

def tree_version():
    """The project's VERSION in CMakeLists.txt, the one version number of the tree ("6.40")."""
    text = (Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(\S+ VERSION ([0-9]\.[0-9][0-9])\b", text).group(1)


# The version of the CD, as the maker writes it and as its edition folders are named (--version).
VERSION_TEXT = tree_version()
VERSION = VERSION_TEXT.replace(".", "")
# The installer's own tables (src/ui/choice_tables.h): the editions and runtimes it offers.
TABLES = choice_tables.load()
EDITIONS = [(country.folder, country.digit, country.name) for country in TABLES.countries]
RUNTIMES = {runtime.code: (runtime.name, runtime.archive_type) for runtime in TABLES.runtimes}
TOOLKIT_LIBRARIES = ["SP2IMA32.DLL", "SP2TVW32.DLL", "SP2OCX32.DLL"]
AUTORUN_PARTS = ["comdlg32.ocx", "mvzipunz.ocx", "msvbvm50.dll"]
UTILS_PARTS = ["unzip.exe"]

# Every file and zip entry carries this date: the release of the sample CD.
RELEASE_DATE = (2006, 4, 18, 12, 0, 0)
RELEASE_TIMESTAMP = 1145361600  # 2006-04-18 12:00:00 UTC

FILE_ATTRIBUTE_DIRECTORY = 0x10
FILE_ATTRIBUTE_ARCHIVE = 0x20
ZIP_HOST_MSDOS = 0

FONT_FOLDER = Path("/usr/share/fonts/truetype/crosextra")
FONT_REGULAR = FONT_FOLDER / "Carlito-Regular.ttf"
FONT_BOLD = FONT_FOLDER / "Carlito-Bold.ttf"

# ----------------------------------------------------------------------------------------------
# Bitmaps: one pixel per grid unit of the panels, each exactly the size of its field.

COMPONENT_SIZE = (160, 40)
COUNTRY_SIZE = (124, 25)
RUNTIME_SIZE = (214, 25)

BITMAP_SIZES = {
    "CD_LOGO.bmp": (680, 134),
    "CD_INST.bmp": (160, 40),
    "CD_ACTU.bmp": (160, 40),
    **{component.bitmap: COMPONENT_SIZE for component in TABLES.components},
    "CD_SAIR.bmp": (76, 45),
    "CD_LOCA.bmp": (245, 25),
    "CD_LING.bmp": (245, 25),
    **{country.bitmap: COUNTRY_SIZE for country in TABLES.countries},
    "CD_VR64X.bmp": (130, 30),
    **{runtime.bitmap: RUNTIME_SIZE for runtime in TABLES.runtimes},
    "PEQVER2.bmp": (34, 34),
    "PEQSAI3.bmp": (34, 34),
    "PEQOK.bmp": (34, 34),
    "PEQCAN.bmp": (34, 34),
}

NAVY = "#1F3A68"
NAVY_DARK = "#162B4F"
ACCENT = "#3C6BB0"
ACCENT_LIGHT = "#BFD0EA"
PANEL = "#F3F6FA"
PANEL_BORDER = "#A7B8D0"
BAND = "#DDE6F2"
MUTED = "#5D6B82"
OK_GREEN = "#2E7D32"
CANCEL_RED = "#C0392B"
WHITE = "#FFFFFF"


@lru_cache(maxsize=None)
def text_metrics(font, size, text):
    """Advance width of `text` and height of a capital, in pixels, as convert renders them."""
    def measure(sample):
        run = subprocess.run(
            ["convert", "-debug", "annotate", "xc:", "-font", str(font), "-pointsize", str(size),
             "-annotate", "0", escape_text(sample), "null:"],
            capture_output=True, text=True, check=True)
        for line in run.stderr.splitlines():
            if "Metrics:" in line:
                fields = dict(part.strip().split(": ", 1) for part in
                              line.split("Metrics:", 1)[1].split(";") if ": " in part)
                return fields
        raise RuntimeError(f"convert reported no text metrics for {sample!r}")

    width = float(measure(text)["width"])
    bounds = measure("H")["bounds"].split()
    cap_height = float(bounds[1].split(",")[1])
    return width, cap_height


def escape_text(text):
    # convert reads "@name" as a file and expands "%" escapes; the labels need neither.
    text = text.replace("\\", "\\\\").replace("%", "%%")
    return "\\" + text if text.startswith("@") else text


class Canvas:
    """A picture drawn by one run of convert and read back as raw RGB pixels."""

    def __init__(self, width, height, background):
        self.width = width
        self.height = height
        self.arguments = ["-size", f"{width}x{height}", f"xc:{background}"]

    def rectangle(self, x0, y0, x1, y1, fill, stroke=None):
        self.arguments += ["-fill", fill, "-stroke", stroke or "none", "-strokewidth", "1",
                           "-draw", f"rectangle {x0},{y0} {x1},{y1}"]

    def frame(self, colour):
        """A one-pixel border on the outermost pixels."""
        w, h = self.width - 1, self.height - 1
        self.rectangle(0, 0, w, 0, colour)
        self.rectangle(0, h, w, h, colour)
        self.rectangle(0, 0, 0, h, colour)
        self.rectangle(w, 0, w, h, colour)

    def polygon(self, points, fill, stroke=None, stroke_width=1.0):
        path = " ".join(f"{x},{y}" for x, y in points)
        self.arguments += ["-fill", fill, "-stroke", stroke or "none", "-strokewidth",
                           str(stroke_width), "-draw", f"polygon {path}"]

    def polyline(self, points, stroke, stroke_width):
        path = " ".join(f"{x},{y}" for x, y in points)
        self.arguments += ["-fill", "none", "-stroke", stroke, "-strokewidth", str(stroke_width),
                           "-draw", f"stroke-linecap round stroke-linejoin round polyline {path}"]

    def line(self, x0, y0, x1, y1, stroke, stroke_width=1.0):
        self.polyline([(x0, y0), (x1, y1)], stroke, stroke_width)

    def circle(self, cx, cy, radius, fill, stroke=None, stroke_width=1.0):
        self.arguments += ["-fill", fill, "-stroke", stroke or "none", "-strokewidth",
                           str(stroke_width), "-draw", f"circle {cx},{cy} {cx + radius},{cy}"]

    def round_rectangle(self, x0, y0, x1, y1, radius, fill, stroke=None, stroke_width=1.0):
        self.arguments += ["-fill", fill, "-stroke", stroke or "none", "-strokewidth",
                           str(stroke_width),
                           "-draw", f"roundrectangle {x0},{y0} {x1},{y1} {radius},{radius}"]

    def text(self, x, baseline, text, size, colour, bold=False):
        font = FONT_BOLD if bold else FONT_REGULAR
        self.arguments += ["-stroke", "none", "-fill", colour, "-font", str(font),
                           "-pointsize", str(size), "+gravity",
                           "-annotate", f"+{x:g}+{baseline:g}", escape_text(text)]

    def text_width(self, text, size, bold=False):
        return text_metrics(FONT_BOLD if bold else FONT_REGULAR, size, text)[0]

    def centred_baseline(self, size, top=0, height=None, bold=False):
        """Baseline that centres capitals vertically in the band from `top`, `height` high."""
        height = self.height - top if height is None else height
        cap = text_metrics(FONT_BOLD if bold else FONT_REGULAR, size, "H")[1]
        return round(top + (height + cap) / 2)

    def label(self, x, text, size, colour, bold=False, mnemonic=False, top=0, height=None):
        """Text centred vertically; with `mnemonic` its first letter is underlined, as the
        letter of the Alt key that chooses it."""
        baseline = self.centred_baseline(size, top, height, bold)
        self.text(x, baseline, text, size, colour, bold)
        if mnemonic:
            letter = self.text_width(text[0], size, bold)
            self.rectangle(round(x), baseline + 2, round(x + letter) - 1, baseline + 2, colour)
        return baseline

    def pixels(self):
        run = subprocess.run(["convert", *self.arguments, "-alpha", "off", "-depth", "8", "rgb:-"],
                             capture_output=True, check=True)
        expected = self.width * self.height * 3
        if len(run.stdout) != expected:
            raise RuntimeError(f"convert gave {len(run.stdout)} bytes of pixels, not {expected}")
        return run.stdout


def bmp_bytes(width, height, rgb):
    """A 24-bit bottom-up Windows bitmap (BITMAPINFOHEADER, 96 dpi) from top-down RGB rows."""
    row_bytes = (width * 3 + 3) & ~3
    padding = b"\0" * (row_bytes - width * 3)
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray(rgb[y * width * 3:(y + 1) * width * 3])
        row[0::3], row[2::3] = row[2::3], row[0::3]  # RGB to BGR
        rows.append(bytes(row) + padding)
    image = b"".join(rows)
    pixels_per_metre = 3780
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image),
                       pixels_per_metre, pixels_per_metre, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(image), 0, 0, 14 + len(info))
    return header + info + image


# --- the drawings ---------------------------------------------------------------------------

def choice_panel(width, height):
    """A light panel that can be chosen: thin border, navy accent on the left."""
    canvas = Canvas(width, height, PANEL)
    canvas.frame(PANEL_BORDER)
    canvas.rectangle(0, 0, 3, height - 1, NAVY)
    return canvas


def draw_heading(text, pictogram):
    canvas = Canvas(160, 40, NAVY)
    canvas.rectangle(0, 36, 159, 39, ACCENT)
    size = 19
    text_width = canvas.text_width(text, size, bold=True)
    x = round((160 - 22 - 6 - text_width) / 2)
    pictogram(canvas, x, 8)
    canvas.label(x + 22 + 6, text, size, WHITE, bold=True, height=36)
    return canvas


def pictogram_install(canvas, x, y):
    # An arrow down into a tray.
    canvas.line(x + 11, y + 1, x + 11, y + 12, WHITE, 2.4)
    canvas.polyline([(x + 6, y + 8), (x + 11, y + 13), (x + 16, y + 8)], WHITE, 2.4)
    canvas.polyline([(x + 2, y + 13), (x + 2, y + 19), (x + 20, y + 19), (x + 20, y + 13)],
                    WHITE, 2.0)


def pictogram_update(canvas, x, y):
    # A circular arrow: the installation brought up to date.
    cx, cy, r = x + 11, y + 11, 8
    start, end = 40, 310
    canvas.arguments += ["-fill", "none", "-stroke", WHITE, "-strokewidth", "2.4",
                         "-draw", f"ellipse {cx},{cy} {r},{r} {start},{end}"]
    a = math.radians(end)
    ex, ey = cx + r * math.cos(a), cy + r * math.sin(a)
    tx, ty = -math.sin(a), math.cos(a)  # direction of travel at the end of the arc
    nx, ny = math.cos(a), math.sin(a)
    head = [(ex + 4.5 * tx, ey + 4.5 * ty), (ex + 4 * nx - tx, ey + 4 * ny - ty),
            (ex - 4 * nx - tx, ey - 4 * ny - ty)]
    canvas.polygon([(round(px, 2), round(py, 2)) for px, py in head], WHITE)


def draw_component_choice(text, pictogram):
    canvas = choice_panel(160, 40)
    canvas.circle(25, 20, 13, NAVY)
    pictogram(canvas, 25, 20)
    canvas.label(46, text, 16, NAVY, mnemonic=True)
    return canvas


def pictogram_point_of_sale(canvas, cx, cy):
    # A shopping basket.
    canvas.polyline([(cx - 4, cy - 3), (cx - 1, cy - 8)], WHITE, 1.6)
    canvas.polyline([(cx + 4, cy - 3), (cx + 1, cy - 8)], WHITE, 1.6)
    canvas.polygon([(cx - 8, cy - 3), (cx + 8, cy - 3), (cx + 6, cy + 6), (cx - 6, cy + 6)], WHITE)
    for dx in (-3, 0, 3):
        canvas.line(cx + dx, cy, cx + dx, cy + 3, NAVY, 1.2)


def pictogram_application(canvas, cx, cy):
    # A window with its title bar and lines of text.
    canvas.rectangle(cx - 8, cy - 6, cx + 8, cy + 6, WHITE)
    canvas.rectangle(cx - 7, cy - 3, cx + 7, cy + 5, NAVY)
    for dy, length in ((-1, 10), (1, 12), (3, 7)):
        canvas.rectangle(cx - 5, cy + dy, cx - 5 + length - 1, cy + dy, WHITE)


def pictogram_runtime(canvas, cx, cy):
    # Three stacked layers: the platform the suite runs on.
    for dy, colour in ((4, ACCENT_LIGHT), (0, WHITE), (-4, WHITE)):
        canvas.polygon([(cx - 8, cy + dy), (cx, cy + dy - 4), (cx + 8, cy + dy), (cx, cy + dy + 4)],
                       colour, NAVY, 0.8)


def draw_exit_button():
    canvas = choice_panel(76, 45)
    pictogram_door(canvas, 11, 12)
    canvas.label(39, "Sair", 16, NAVY, bold=True, height=30, top=3)
    canvas.label(40, "F3", 11, MUTED, top=27, height=14)
    return canvas


def pictogram_door(canvas, x, y):
    # An open door with an arrow leaving through it.
    canvas.rectangle(x, y, x + 11, y + 20, NAVY)
    canvas.rectangle(x + 2, y + 2, x + 9, y + 18, PANEL)
    canvas.polygon([(x + 2, y + 2), (x + 8, y + 4), (x + 8, y + 20), (x + 2, y + 18)], ACCENT)
    canvas.line(x + 12, y + 10, x + 20, y + 10, CANCEL_RED, 2.2)
    canvas.polyline([(x + 17, y + 7), (x + 20, y + 10), (x + 17, y + 13)], CANCEL_RED, 2.2)


def draw_sub_heading(text):
    canvas = Canvas(245, 25, BAND)
    canvas.rectangle(0, 0, 4, 24, NAVY)
    canvas.rectangle(5, 24, 244, 24, ACCENT)
    canvas.label(13, text, 15, NAVY, bold=True, height=24)
    return canvas


def draw_country(name, flag):
    canvas = choice_panel(124, 25)
    flag(canvas, 9, 5, 24, 15)
    canvas.rectangle(8, 4, 33, 4, MUTED)
    canvas.rectangle(8, 20, 33, 20, MUTED)
    canvas.rectangle(8, 4, 8, 20, MUTED)
    canvas.rectangle(33, 4, 33, 20, MUTED)
    canvas.label(40, name, 14, NAVY, mnemonic=True)
    return canvas


def flag_portugal(canvas, x, y, w, h):
    split = x + round(w * 2 / 5)
    canvas.rectangle(x, y, split - 1, y + h - 1, "#046A38")
    canvas.rectangle(split, y, x + w - 1, y + h - 1, "#DA291C")
    canvas.circle(split, y + h / 2 - 0.5, 3.2, "#FFE000", "#8C6E00", 0.6)


def flag_angola(canvas, x, y, w, h):
    canvas.rectangle(x, y, x + w - 1, y + h // 2 - 1, "#CC092F")
    canvas.rectangle(x, y + h // 2, x + w - 1, y + h - 1, "#1A1A1A")
    canvas.arguments += ["-fill", "none", "-stroke", "#FFCB00", "-strokewidth", "1.2",
                         "-draw", f"ellipse {x + w / 2},{y + h / 2 - 0.5} 4,4 110,290"]


def flag_mozambique(canvas, x, y, w, h):
    band = h / 3
    canvas.rectangle(x, y, x + w - 1, y + h - 1, WHITE)
    canvas.rectangle(x, y, x + w - 1, round(y + band) - 2, "#007168")
    canvas.rectangle(x, round(y + band), x + w - 1, round(y + 2 * band) - 1, "#1A1A1A")
    canvas.rectangle(x, round(y + 2 * band) + 1, x + w - 1, y + h - 1, "#FCE100")
    canvas.polygon([(x, y), (x + w * 0.42, y + (h - 1) / 2), (x, y + h - 1)], "#D21034")


def flag_guinea(canvas, x, y, w, h):
    hoist = x + round(w / 3)
    canvas.rectangle(x, y, hoist - 1, y + h - 1, "#CE1126")
    canvas.rectangle(hoist, y, x + w - 1, y + h // 2 - 1, "#FCD116")
    canvas.rectangle(hoist, y + h // 2, x + w - 1, y + h - 1, "#009E49")
    cx, cy = x + w / 6 - 0.5, y + h / 2 - 0.5
    star = []
    for i in range(10):
        radius = 3.2 if i % 2 == 0 else 1.3
        angle = -math.pi / 2 + i * math.pi / 5
        star.append((round(cx + radius * math.cos(angle), 2), round(cy + radius * math.sin(angle), 2)))
    canvas.polygon(star, "#1A1A1A")


def draw_runtime(name, badge):
    canvas = choice_panel(214, 25)
    canvas.round_rectangle(10, 4, 35, 20, 2, NAVY)
    canvas.label(round(23 - canvas.text_width(badge, 10, bold=True) / 2), badge, 10, WHITE,
                 bold=True, top=4, height=17)
    canvas.label(44, name, 15, NAVY, mnemonic=True)
    hint = "Runtime " + badge.capitalize()
    canvas.label(round(204 - canvas.text_width(hint, 11)), hint, 11, MUTED)
    return canvas


def draw_version():
    canvas = Canvas(130, 30, WHITE)
    canvas.frame(PANEL_BORDER)
    canvas.rectangle(0, 0, 4, 29, NAVY)
    canvas.rectangle(5, 28, 129, 29, ACCENT)
    text = f"Versão {VERSION_TEXT}"
    canvas.label(round(5 + (125 - canvas.text_width(text, 17, bold=True)) / 2), text, 17, NAVY,
                 bold=True, height=28)
    return canvas


def small_button():
    canvas = Canvas(34, 34, PANEL)
    canvas.frame(PANEL_BORDER)
    return canvas


def draw_other_versions():
    canvas = small_button()
    for row, y in enumerate((10, 17, 24)):
        canvas.rectangle(8, y - 2, 11, y + 1, ACCENT if row else NAVY)
        canvas.rectangle(14, y - 1, 26, y, NAVY)
    return canvas


def draw_small_exit():
    canvas = small_button()
    pictogram_door(canvas, 6, 7)
    return canvas


def draw_ok():
    canvas = small_button()
    canvas.polyline([(9, 17.5), (14.5, 23), (25, 11)], OK_GREEN, 3.6)
    return canvas


def draw_cancel():
    canvas = small_button()
    canvas.line(10.5, 10.5, 23.5, 23.5, CANCEL_RED, 3.4)
    canvas.line(23.5, 10.5, 10.5, 23.5, CANCEL_RED, 3.4)
    return canvas


def draw_logo():
    canvas = Canvas(680, 134, NAVY)
    canvas.arguments += ["(", "-size", "680x131", "-define", "gradient:direction=East",
                         f"gradient:{NAVY_DARK}-{ACCENT}", ")", "-geometry", "+0+3", "-composite"]
    canvas.rectangle(0, 0, 679, 2, ACCENT_LIGHT)
    # Quiet circles on the right: calm shapes, not a picture.
    for cx, cy, radius, colour in ((612, 40, 70, "#FFFFFF0E"), (560, 120, 46, "#FFFFFF0A"),
                                   (660, 118, 30, "#FFFFFF10")):
        canvas.circle(cx, cy, radius, colour)
    # The emblem: a white square holding a navy Z.
    canvas.round_rectangle(34, 30, 104, 100, 8, WHITE)
    canvas.polygon([(50, 46), (88, 46), (88, 54), (62, 82), (88, 82), (88, 88), (50, 88), (50, 80),
                    (76, 52), (50, 52)], NAVY)
    canvas.text(124, 80, "ZEQ-Software", 54, WHITE, bold=True)
    canvas.text(127, 106, "Soluções de gestão para o comércio", 17, ACCENT_LIGHT)
    countries = "  ·  ".join(country.name for country in TABLES.countries)
    canvas.text(round(660 - canvas.text_width(countries, 14)), 118, countries, 14, WHITE)
    return canvas


# The pictograms of the components and the flags of the countries, by the member's bitmap.
PICTOGRAMS = {
    "CDOPC_PO.bmp": pictogram_point_of_sale,
    "CDOPC_AP.bmp": pictogram_application,
    "CDOPC_RU.bmp": pictogram_runtime,
}
FLAGS = {
    "CD_POR.bmp": flag_portugal,
    "CD_ANG.bmp": flag_angola,
    "CD_MOC.bmp": flag_mozambique,
    "CD_GUI.bmp": flag_guinea,
}


def member_drawing(draw, row, *more):
    return lambda: draw(row.name, *more)


DRAWINGS = {
    "CD_LOGO.bmp": draw_logo,
    "CD_INST.bmp": lambda: draw_heading("Instalação", pictogram_install),
    "CD_ACTU.bmp": lambda: draw_heading("Actualização", pictogram_update),
    **{component.bitmap: member_drawing(draw_component_choice, component, PICTOGRAMS[component.bitmap])
       for component in TABLES.components},
    "CD_SAIR.bmp": draw_exit_button,
    "CD_LOCA.bmp": lambda: draw_sub_heading("Escolha o País"),
    "CD_LING.bmp": lambda: draw_sub_heading("Escolha a Linguagem"),
    **{country.bitmap: member_drawing(draw_country, country, FLAGS[country.bitmap])
       for country in TABLES.countries},
    "CD_VR64X.bmp": draw_version,
    **{runtime.bitmap: member_drawing(draw_runtime, runtime, runtime.code.upper())
       for runtime in TABLES.runtimes},
    "PEQVER2.bmp": draw_other_versions,
    "PEQSAI3.bmp": draw_small_exit,
    "PEQOK.bmp": draw_ok,
    "PEQCAN.bmp": draw_cancel,
}
assert DRAWINGS.keys() == BITMAP_SIZES.keys()


def make_bitmap(name):
    canvas = DRAWINGS[name]()
    if (canvas.width, canvas.height) != BITMAP_SIZES[name]:
        raise RuntimeError(f"{name} drawn {canvas.width}x{canvas.height}, "
                           f"its field is {BITMAP_SIZES[name]}")
    return bmp_bytes(canvas.width, canvas.height, canvas.pixels())


# ----------------------------------------------------------------------------------------------
# Texts and archives

def windows_text(text):
    """A text file as the suite keeps them: Windows-1252, CRLF line ends."""
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("cp1252")


def batch_file(purpose):
    # Redirection first, so a folder ending in a digit is not read as a stream number.
    return windows_text(
        "@echo off\n"
        f"rem {purpose} (CD de amostra ZEQ {VERSION_TEXT})\n"
        "rem Deixa a marca da configuracao na pasta em que corre.\n"
        ">zeqmark.txt echo cobdir=%cobdir%\n"
        ">>zeqmark.txt echo folder=%CD%\n")


def zip_bytes(entries):
    """A deflated zip of `entries` (name: bytes; a name ending in "/" is a folder), in name order,
    with the release date and MS-DOS attributes on every entry."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name in sorted(entries):
            info = zipfile.ZipInfo(name, date_time=RELEASE_DATE)
            info.create_system = ZIP_HOST_MSDOS
            if name.endswith("/"):
                info.compress_type = zipfile.ZIP_STORED
                info.external_attr = FILE_ATTRIBUTE_DIRECTORY
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = FILE_ATTRIBUTE_ARCHIVE
                archive.writestr(info, entries[name], compresslevel=6)
    return buffer.getvalue()


def with_folders(entries):
    """Adds an entry for every folder that holds a file, as archivers write them."""
    result = dict(entries)
    for name in entries:
        parts = name.split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            result["/".join(parts[:depth]) + "/"] = b""
    return result


# A later pressing of the same version (--newer): every file that the installer copies or
# extracts differs from the first pressing's, so that an update from it shows what it replaced.
NEWER_PRESSING = "2.ª prensagem"


def newer_file(name, data):
    """A file of the first pressing as the later one has it: a text gains a line naming the
    pressing; a program or library gains bytes after its last section, which Windows ignores."""
    lower = name.lower()
    if name.endswith("/"):
        return data
    if lower.endswith((".dll", ".exe", ".ocx")):
        return data + f"\0ZEQ-Software {VERSION_TEXT}, ".encode("cp1252") + NEWER_PRESSING.encode("cp1252") + b"\0"
    if lower.endswith(".bat"):
        return data + windows_text(f"rem {NEWER_PRESSING}\n")
    return data + windows_text(f"{NEWER_PRESSING}\n")


def pressing(files, newer):
    return {name: newer_file(name, data) for name, data in files.items()} if newer else files


def origin_file(archive_name, description):
    """The file that tells which archive it came from: programas/<archive name>.txt."""
    return {f"programas/{archive_name}.txt":
            windows_text(f"Extraído do arquivo {archive_name}\n{description}\n")}


def runtime_archives(parts, newer=False):
    archives = {}
    for runtime in TABLES.runtimes:
        runtime_name = runtime.name
        folder = runtime.folder.split("\\")[-1]  # the runtime folder's own name
        common = {f"{folder}/{library}": (parts / library).read_bytes()
                  for library in TOOLKIT_LIBRARIES}
        common[f"{folder}/zeqrun.cfg"] = windows_text(
            f"[runtime]\nnome={runtime_name}\nversao={VERSION_TEXT}\npasta=c:\\{folder}\n")
        common[f"{folder}/leia-me.txt"] = windows_text(
            f"Runtime {runtime_name} da ZEQ-Software, versão {VERSION_TEXT}.\n"
            "Esta pasta é criada e actualizada pelo instalador.\n")
        common[f"{folder}/{folder}.co@.txt"] = windows_text(f"Extraído do arquivo {folder}.co@\n")
        archives[f"runtimes/{folder}.co@"] = zip_bytes(with_folders(pressing(common, newer)))
        if runtime.executables_archive:
            further = {
                f"{folder}/bin/zeqrun.txt": windows_text(
                    f"Executável do runtime {runtime_name} (amostra).\n"),
                f"{folder}/lib/zeqlib.txt": windows_text("Biblioteca de apoio do runtime (amostra).\n"),
                f"{folder}/{folder}.ex@.txt": windows_text(f"Extraído do arquivo {folder}.ex@\n"),
            }
            archives[f"runtimes/{folder}.ex@"] = zip_bytes(with_folders(pressing(further, newer)))
    return archives


def component_archive_names(digit, archive_type):
    """The component archives of one edition folder, in the order the installer extracts them
    (point of sale first, application second; both share zeq640_2, zeq640_3 and emp0640<d>)."""
    first_type = archive_type[0] + "1@"
    return {
        "pos": [f"pos{VERSION}_1.{archive_type}", f"zeq{VERSION}_2.{archive_type}",
                f"zeq{VERSION}_3.{archive_type}", f"emp0{VERSION}{digit}.{archive_type}",
                f"pos0{VERSION}{digit}.{first_type}", f"fac0{VERSION}{digit}.{first_type}",
                f"fac0{VERSION}{digit}.{archive_type[0]}2@",
                f"fac0{VERSION}{digit}.{archive_type[0]}3@"],
        "apl": [f"zeq{VERSION}_1.{archive_type}", f"zeq{VERSION}_2.{archive_type}",
                f"zeq{VERSION}_3.{archive_type}", f"emp0{VERSION}{digit}.{archive_type}"],
    }


def article_table(country_name):
    """A price table big enough to be a real piece of work for the extractor."""
    lines = [f"Tabela de artigos - {country_name}", "Código;Descrição;Preço"]
    for number in range(1, 1201):
        lines.append(f"{number:06d};Artigo de amostra n.º {number};{(number * 37) % 1000 + 0.5:.2f}")
    return windows_text("\n".join(lines) + "\n")


def edition_files(country, digit, country_name, runtime, newer=False):
    runtime_name, archive_type = RUNTIMES[runtime]
    edition = f"{country_name}, {runtime_name}, versão {VERSION_TEXT}"
    names = component_archive_names(digit, archive_type)
    pos_names, apl_names = names["pos"], names["apl"]
    contents = {name: origin_file(name, edition) for name in set(pos_names) | set(apl_names)}

    contents[pos_names[0]].update({
        "rodez.bat": batch_file("Configuracao do Ponto de Venda"),
        "programas/rodez.cfg": windows_text(f"[rodez]\nedicao={edition}\n"),
    })
    contents[apl_names[0]].update({
        "zeq.bat": batch_file("Configuracao da Aplicacao"),
        "programas/zeq.cfg": windows_text(f"[zeq]\nedicao={edition}\n"),
    })
    contents[pos_names[1]].update({
        "Instalação.txt": windows_text(
            f"Instalação do ZEQ-Software {VERSION_TEXT}\n"
            f"Edição: {edition}\n"
            "Execute o ficheiro de configuração indicado no fim da instalação.\n"),
        "dados/artigos.txt": article_table(country_name),
    })
    contents[pos_names[2]].update({
        "ajuda/zeq.txt": windows_text("Ajuda do ZEQ-Software (amostra).\n"),
    })
    contents[pos_names[3]].update({
        f"dados/emp0{VERSION}{digit}.dat": windows_text(
            f"Empresa de demonstração\nPaís={country_name}\n"),
    })
    contents[pos_names[4]].update({
        f"programas/pos0{VERSION}{digit}.cfg": windows_text(f"[ponto de venda]\npais={country_name}\n"),
    })
    for name in pos_names[5:]:
        contents[name].update({
            f"dados/facturas/{name.replace('.', '_').replace('@', '')}.dat":
                windows_text(f"Séries de facturação - {country_name}\n"),
        })

    # The invoice archives list no folders of their own, as some archivers write them: the
    # extractor must create dados/facturas/ from the file names alone.
    contents = {name: pressing(entries, newer) for name, entries in contents.items()}
    files = {name: zip_bytes(entries if name.startswith("fac") else with_folders(entries))
             for name, entries in contents.items()}
    files["ZEQROT.TXT"] = windows_text(
        f"ZEQ-Software {VERSION_TEXT} - {edition}\n"
        "\n"
        "Roteiro da instalação\n"
        "1. Runtime em c:\\zeqexe" + runtime + "\n"
        "2. Controlos partilhados na pasta do sistema\n"
        "3. Arquivos do componente na pasta escolhida\n"
        "4. Configuração: rodez.bat (Ponto de Venda) ou zeq.bat (Aplicação)\n")
    files[f"pos0{VERSION}{digit}.doc"] = windows_text(
        f"Ponto de Venda ZEQ {VERSION_TEXT} - {country_name}\nNotas da versão (amostra).\n")
    files[f"zeq{VERSION}.doc"] = windows_text(f"Aplicação ZEQ {VERSION_TEXT}\nNotas da versão (amostra).\n")
    files[f"emp0{VERSION}{digit}.doc"] = windows_text(
        f"Dados da empresa - {country_name}\nNotas da versão (amostra).\n")
    documents = [name for name in files if not name.endswith("@")]
    files.update(pressing({name: files[name] for name in documents}, newer))
    return files


def toolkit_configuration(name, purpose):
    return windows_text(
        f"; {name}: configuração do toolkit SP2 do instalador ZEQ ({purpose}).\n"
        "; As imagens dos painéis estão na pasta deste ficheiro.\n"
        "[sp2]\n"
        "bitmaps=.\n")


# ----------------------------------------------------------------------------------------------
# The tree

def cd_tree(setup, parts, minimal, newer=False):
    """Every file of the CD: relative path (with "/") to bytes."""
    tree = {
        "autorun/bin/setup.exe": setup.read_bytes(),
        "autorun/bin/zeqsp2.cfg": toolkit_configuration("zeqsp2.cfg", "janelas"),
        "autorun/bin/zeqhjx.cfg": toolkit_configuration("zeqhjx.cfg", "imagens"),
    }
    if minimal:
        return tree
    for part in AUTORUN_PARTS:
        tree[f"autorun/bin/{part}"] = pressing({part: (parts / part).read_bytes()}, newer)[part]
    for part in UTILS_PARTS:
        tree[f"utils/{part}"] = pressing({part: (parts / part).read_bytes()}, newer)[part]
    for name in BITMAP_SIZES:
        tree[f"autorun/bin/{name}"] = make_bitmap(name)
    tree.update(runtime_archives(parts, newer))
    for country, digit, country_name in EDITIONS:
        for runtime in RUNTIMES:
            folder = f"{country}/{runtime}/{VERSION}"
            for name, data in edition_files(country, digit, country_name, runtime, newer).items():
                tree[f"{folder}/{name}"] = data
    return tree


def write_tree(out, tree):
    for relative in sorted(tree):
        target = out / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(tree[relative])
    for path in sorted(out.rglob("*"), reverse=True):
        path.chmod(0o755 if path.is_dir() else 0o644)
        os.utime(path, (RELEASE_TIMESTAMP, RELEASE_TIMESTAMP))
    out.chmod(0o755)
    os.utime(out, (RELEASE_TIMESTAMP, RELEASE_TIMESTAMP))


def clear_output(out):
    """Removes an earlier CD; refuses to remove a folder that does not hold one."""
    if not out.exists():
        return
    if not out.is_dir():
        raise SystemExit(f"make_sample_cd: {out} exists and is not a folder")
    if any(out.iterdir()) and not (out / "autorun" / "bin" / "setup.exe").is_file():
        raise SystemExit(f"make_sample_cd: {out} is not empty and holds no sample CD; "
                         "not removing it")
    shutil.rmtree(out)


# ----------------------------------------------------------------------------------------------
# Damage

def damage_archive(out, relative, tree):
    """Flips bytes in the middle of the largest entry's compressed data, so that extracting
    the archive fails with a CRC or inflate error."""
    wanted = relative.replace("\\", "/").strip("/")
    matches = [name for name in tree if name.lower() == wanted.lower()]
    if not matches:
        raise SystemExit(f"make_sample_cd: --damage {relative}: no such file on the CD")
    name = matches[0]
    data = bytearray(tree[name])
    try:
        with zipfile.ZipFile(io.BytesIO(bytes(data))) as archive:
            entries = [info for info in archive.infolist()
                       if info.compress_type == zipfile.ZIP_DEFLATED and info.compress_size >= 2]
    except zipfile.BadZipFile:
        raise SystemExit(f"make_sample_cd: --damage {relative}: not an archive")
    if not entries:
        raise SystemExit(f"make_sample_cd: --damage {relative}: no compressed entry to damage")
    entry = max(entries, key=lambda info: (info.compress_size, info.filename))
    name_length, extra_length = struct.unpack_from("<HH", data, entry.header_offset + 26)
    start = entry.header_offset + 30 + name_length + extra_length
    middle = start + entry.compress_size // 2
    for offset in range(max(start, middle - 2), min(start + entry.compress_size, middle + 2)):
        data[offset] ^= 0xFF

    if not extraction_fails(bytes(data), entry.filename):
        raise SystemExit(f"make_sample_cd: --damage {relative}: flipping bytes did not break "
                         f"{entry.filename}")
    (out / name).write_bytes(bytes(data))
    os.utime(out / name, (RELEASE_TIMESTAMP, RELEASE_TIMESTAMP))
    return name, entry.filename


def extraction_fails(data, entry_name):
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            archive.read(entry_name)  # checks the CRC
    except (zipfile.BadZipFile, zlib.error, EOFError):
        return True
    return False


# ----------------------------------------------------------------------------------------------

def set_version(text):
    global VERSION_TEXT, VERSION
    VERSION_TEXT, VERSION = text, text.replace(".", "")


def main(argv):
    parser = argparse.ArgumentParser(description="Generates the sample installation CD.")
    parser.add_argument("--setup", required=True, type=Path, help="the setup.exe to put on the CD")
    parser.add_argument("--parts", type=Path, help="folder of the CD's stand-in binaries (cd-parts)")
    parser.add_argument("--out", required=True, type=Path, help="the CD folder to create")
    parser.add_argument("--minimal", action="store_true",
                        help="only autorun\\bin\\setup.exe and the two configuration files")
    parser.add_argument("--damage", metavar="RELPATH",
                        help="corrupt this archive of the CD after generating it")
    parser.add_argument("--newer", action="store_true",
                        help="a later pressing of the same version: every file the installer copies or extracts differs")
    parser.add_argument("--version", default=VERSION_TEXT,
                        help=f"the version of the CD, one digit, a point and two digits ({VERSION_TEXT}, the tree's)")
    args = parser.parse_args(argv)

    if not re.fullmatch(r"[0-9]\.[0-9][0-9]", args.version):
        parser.error(f"--version {args.version}: one digit, a point and two digits, such as 6.40")
    set_version(args.version)

    if not args.setup.is_file():
        parser.error(f"--setup {args.setup}: no such file")
    if args.minimal and args.damage:
        parser.error("--damage needs the archives, which --minimal leaves out")
    if args.minimal and args.newer:
        parser.error("--newer changes the archives and parts, which --minimal leaves out")
    if not args.minimal:
        if args.parts is None:
            parser.error("--parts is needed unless --minimal is given")
        missing = [name for name in AUTORUN_PARTS + UTILS_PARTS + TOOLKIT_LIBRARIES
                   if not (args.parts / name).is_file()]
        if missing:
            parser.error(f"--parts {args.parts}: missing {', '.join(missing)} "
                         "(build the cd_parts target of tools/win32)")
        for font in (FONT_REGULAR, FONT_BOLD):
            if not font.is_file():
                parser.error(f"font {font} not found (install fonts-crosextra-carlito)")
        if shutil.which("convert") is None:
            parser.error("ImageMagick's convert not found (install imagemagick)")

    tree = cd_tree(args.setup, args.parts, args.minimal, args.newer)
    clear_output(args.out)
    args.out.mkdir(parents=True, exist_ok=True)
    write_tree(args.out, tree)

    damaged = ""
    if args.damage:
        archive, entry = damage_archive(args.out, args.damage, tree)
        damaged = f", damaged {archive} (entry {entry})"

    archives = sum(1 for name in tree if name.endswith("@"))
    bitmaps = sum(1 for name in tree if name.endswith(".bmp"))
    size = sum(len(data) for data in tree.values())
    kind = "minimal sample CD" if args.minimal else f"sample CD, {NEWER_PRESSING}," if args.newer else "sample CD"
    print(f"{kind} {VERSION_TEXT} in {args.out}: {len(tree)} files, {archives} archives, {bitmaps} bitmaps, "
          f"{size} bytes{damaged}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
