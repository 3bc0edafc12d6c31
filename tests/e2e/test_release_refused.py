#!/usr/bin/env python3
"""A copy of the sample CD with files removed, an archive damaged and a bitmap twice under names
that differ only in letter case (one file to Windows, which could open either): scripts/release names
each of them under the roads that need it, with the total, and writes no image (an earlier one
is removed). Needs no Wine (the sample CD's parts come from the Windows build); runs as the Wine
user, as a maker who is not root."""
import sys

from zeq_release import release
from zeq_roads import cd_parts_dir
from zeq_wine import (REPOSITORY, Skip, TestFailure, _bounded, as_wine_user, check, log, output_root,
                      remove_tree, skipped_status, windows_build_dir)

import choice_tables  # noqa: E402  (put on the path by zeq_roads)


def rm_roads():
    """Every road of the runtime rm, for each component with an edition and each country the
    installer offers."""
    tables = choice_tables.load()
    return [f"{update}{component.code} {country.folder} rm" for component in tables.components
            if component.has_edition for country in tables.countries for update in ("", "update ")] + ["run rm"]


DAMAGED = r"angola\rm\640\fac06401.c2@"
REMOVED = ["autorun/bin/PEQOK.bmp", "utils/unzip.exe", "portugal/mf/640/pos06400.doc", "runtimes/zeqexerm.co@"]


def report_groups(output):
    """The report's groups: the roads of each header (or "every road") and its lines."""
    groups, header, lines = {}, None, []
    for line in output.splitlines():
        if line.startswith("  ") and header is not None and not line.startswith("      "):
            groups[header].append(line.strip())
        elif line.startswith("      ") and header is not None:
            continued = header + " " + line.strip().rstrip(":")
            groups[continued] = groups.pop(header)
            header = continued
        elif line.startswith(("road ", "roads ", "every road")):
            header = line.rstrip(":")
            groups[header] = []
        else:
            header = None
    parsed = {}
    for header, entries in groups.items():
        if header.startswith("every road"):
            roads = "every road"
        else:
            roads = tuple(r.strip() for r in header.split(" ", 1)[1].replace(",", " ,").split(" ,"))
        parsed[roads] = entries
    return parsed


def body(folder):
    folder.mkdir(parents=True)
    setup = windows_build_dir() / "setup.exe"
    if not setup.is_file() or not (cd_parts_dir() / "comdlg32.ocx").is_file():
        raise Skip(f"the Windows build is not in {windows_build_dir()}")
    content = folder / "content"
    _bounded([sys.executable, str(REPOSITORY / "tools" / "sample_cd" / "make_sample_cd.py"), "--setup", str(setup),
              "--parts", str(cd_parts_dir()), "--out", str(content), "--damage", DAMAGED], 180)
    for name in REMOVED:
        (content / name).unlink()
    (content / "autorun" / "bin" / "cd_logo.bmp").write_bytes(b"another picture")
    out = folder / "release"
    out.mkdir()
    (out / "zeq-cd.iso").write_bytes(b"an earlier image")

    status, output = release(content, out)
    check(status == 1, f"scripts/release ended with {status}, not 1")
    check(not (out / "zeq-cd.iso").exists(), "an image is left in the release folder")
    groups = report_groups(output)
    expected = {
        "every road": ["missing  autorun\\bin\\PEQOK.bmp",
                       "refused  autorun\\bin\\CD_LOGO.bmp: ambiguous: CD_LOGO.bmp and cd_logo.bmp differ only "
                       "in letter case",
                       "missing  utils\\unzip.exe"],
        ("pos portugal mf", "update pos portugal mf"): ["missing  portugal\\mf\\640\\pos06400.doc"],
        tuple(rm_roads()): ["missing  runtimes\\zeqexerm.co@"],
    }
    for roads, lines in expected.items():
        check(groups.get(roads) == lines, f"the report gives {groups.get(roads)} for {roads}; all of it: {groups}")
    damaged = groups.get(("pos angola rm", "update pos angola rm"), [])
    check(len(damaged) == 1 and damaged[0].startswith(f"refused  {DAMAGED}: the extractor refuses it: archive damaged"),
          f"the damaged archive is reported as {damaged}")
    check(len(groups) == 4, f"the report has other groups: {groups}")
    check("CD not ready: 4 missing, 2 refused, on 34 of 34 roads." in output, "the total is not as expected")
    check("no image written" in output, "the release does not say that it wrote no image")


def run(folder):
    try:
        body(folder)
    except Skip as reason:
        log(f"release_refused: skipped: {reason}")
        return skipped_status()
    except TestFailure as failure:
        log(f"release_refused: FAILED: {failure}")
        return 1
    log("release_refused: passed")
    return 0


if __name__ == "__main__":
    folder = output_root() / "release_refused"
    remove_tree(folder)
    sys.exit(as_wine_user(lambda: run(folder)))
