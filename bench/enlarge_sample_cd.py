#!/usr/bin/env python3
"""Enlarges the component archives of a sample CD, so that timing a whole installation under Wine
is timing the extraction a user waits for, not the windows around it.

Each archive named keeps its own entries and gets, appended after them, files such as an
application's folder holds (2-200 KiB, text-like, binary-like and incompressible, in nested
folders, as bench set a) and one or two larger ones (1-6 MB), until the named archives hold about
--total-mb MB together. The same bytes for the same seed; the CD's generator is not changed.

Usage: enlarge_sample_cd.py CD [--total-mb 200] [--seed N] [ARCHIVE ...]
(ARCHIVE paths relative to CD; by default the eight archives of the typical road: the point of
sale of Portugal with the runtime "mf", portugal/mf/640/.)
"""

import argparse
import os
import random
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_archives import EXTENSIONS, Content, draw_sizes  # noqa: E402

KiB = 1024
MB = 1000 * 1000
TYPICAL_ROAD = [f"portugal/mf/640/{name}" for name in (
    "pos640_1.in@", "zeq640_2.in@", "zeq640_3.in@", "emp06400.in@",
    "pos06400.i1@", "fac06400.i1@", "fac06400.i2@", "fac06400.i3@")]
# The CD's own entries carry this moment; the added ones too.
ENTRY_TIME = (2006, 4, 18, 12, 0, 0)


def added_files(rng, content, budget_bytes):
    """(name, kind, size) of the files to add, about budget_bytes of data in all."""
    words = content.name_words()
    folders = [""]
    for _ in range(12):
        parent = rng.choice(folders)
        if parent.count("/") < 3:
            folders.append(f"{parent}{rng.choice(words)}/")
    folders = ["extra/" + f for f in folders]
    large = [("incompressible", rng.randint(1 * MB, 3 * MB)), ("binary", rng.randint(2 * MB, 6 * MB))]
    small_budget = max(0, budget_bytes - sum(size for _, size in large))
    count = max(1, small_budget // (45 * KiB))
    sizes = draw_sizes(rng, count, small_budget, 2 * KiB, 200 * KiB)
    files, taken = [], set()
    for kind, size in large + [(rng.choices(("text", "binary", "incompressible"), weights=(45, 35, 20))[0], s)
                               for s in sizes]:
        while True:
            name = f"{rng.choice(folders)}{rng.choice(words)}{rng.randint(0, 999)}.{rng.choice(EXTENSIONS[kind])}"
            if name.lower() not in taken:
                break
        taken.add(name.lower())
        files.append((name, kind, size))
    return files


def enlarge(cd, archives, total_bytes, seed=9):
    """Appends files to each archive until, together, they hold about total_bytes; returns
    {archive: (bytes of the archive, files added, bytes of data added)}."""
    rng = random.Random(f"{seed}:sample-cd")
    content = Content(rng)
    share = total_bytes // len(archives)
    report = {}
    for relative in archives:
        path = os.path.join(cd, *relative.split("/"))
        if not os.path.isfile(path):
            sys.exit(f"enlarge_sample_cd: {path} is not on the CD")
        # Compressed size grows by about 0.6 of the data added (the three kinds of content).
        want = max(0, share - os.path.getsize(path))
        files = added_files(random.Random(f"{seed}:{relative}"), content, int(want / 0.6))
        added = data = 0
        with zipfile.ZipFile(path, "a", compression=zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
            for name, kind, size in files:
                if archive.fp.tell() >= share:
                    break
                info = zipfile.ZipInfo(name, date_time=ENTRY_TIME)
                info.create_system = 0
                info.external_attr = 0x20
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, content.make(kind, size), compresslevel=6)
                added += 1
                data += size
        report[relative] = (os.path.getsize(path), added, data)
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cd", help="the sample CD's folder (tools/sample_cd/make_sample_cd.py --out)")
    parser.add_argument("archives", nargs="*", default=TYPICAL_ROAD, help="archives relative to the CD")
    parser.add_argument("--total-mb", type=float, default=200, help="MB (10^6 bytes) of the archives together")
    parser.add_argument("--seed", type=int, default=9)
    args = parser.parse_args()
    report = enlarge(args.cd, args.archives, int(args.total_mb * MB), args.seed)
    for relative, (size, added, data) in report.items():
        print(f"{relative}: {size / MB:.1f} MB, {added} files added ({data / MB:.1f} MB of data)")
    print(f"together: {sum(r[0] for r in report.values()) / MB:.1f} MB")


if __name__ == "__main__":
    main()
