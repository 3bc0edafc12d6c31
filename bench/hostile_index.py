#!/usr/bin/env python3
"""How the time and peak memory of zequnzip grow with the hostile shapes of an archive's index:
long names under one shared prefix, names of 65 000 characters, a directory that declares
millions of entries, many entries of short names, and one path of thousands of folders. Each
shape is made at growing sizes; time and memory should grow no faster than the archive (the last
column, microseconds per KB of archive, stays flat) and stay within one thread's 16 MiB, the
largest sizes being refused as more than the index takes.

    bench/hostile_index.py                 # builds zequnzip (Release) in build/bench/native
    bench/hostile_index.py --at 3181456    # the same for a commit, to compare
Needs python3, cmake, ninja, g++ and GNU time (/usr/bin/time).
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time
import warnings
import zipfile

warnings.simplefilter("ignore")  # zipfile warns of the duplicate name the shape ends with

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the benchmark's own build of zequnzip)

TIME = "/usr/bin/time"


def deep(length, component=100):
    """A folder path of about `length` characters in components of `component`."""
    parts = []
    while sum(len(p) + 1 for p in parts) < length:
        parts.append(chr(ord("a") + len(parts) % 26) * (component - 1) + "x")
    return "/".join(parts)


def shared_prefix(path, prefix_length, names=600):
    """`names` files under one prefix, and the first name again at the end: refused as a
    duplicate once the whole index is built."""
    prefix = deep(prefix_length)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(names):
            z.writestr(f"{prefix}/{i}.txt", b"x")
        z.writestr(f"{prefix}/0.txt", b"again")


def long_names(path, count):
    """`count` names of 65 000 characters (too long for Windows)."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(count):
            z.writestr(deep(65000, 50)[:65000 - 8] + f"/{i:05}.t", b"x")


def declared_entries(path, megabytes):
    """An end record declaring as many entries as `megabytes` of directory could hold, in front
    of bytes that hold none."""
    size = megabytes * 1024 * 1024
    with open(path, "wb") as out:
        out.write(b"\0" * size)
        count = size // 46
        out.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, size, 0))
        out.write(struct.pack("<IIQI", 0x07064B50, 0, size, 1))
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))


def short_names(path, count):
    """`count` empty files of names of up to five characters: the most entries for the bytes."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(count):
            z.writestr(f"{i:x}", b"")


def deep_path(path, folders):
    """One file below `folders` folders of one character each."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.writestr("d/" * folders + "x.txt", b"x")


def measure(zequnzip, archive, work):
    target = os.path.join(work, "out")
    subprocess.run(["rm", "-rf", target], check=True)  # deeper than shutil.rmtree goes
    start = time.perf_counter()
    done = subprocess.run([TIME, "-f", "%M", zequnzip, "--threads", "1", archive, target],
                          capture_output=True, text=True)
    seconds = time.perf_counter() - start
    subprocess.run(["rm", "-rf", target], check=True)
    lines = done.stderr.strip().splitlines()
    # The driver's second line: "zequnzip: KIND (REASON): ENTRY..."
    outcome = "ok"
    for line in lines:
        if line.startswith("zequnzip: ") and " (" in line:
            outcome = line[len("zequnzip: "):].split(")", 1)[0] + ")"
    return seconds, int(lines[-1]), outcome


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--at", help="build zequnzip from this commit")
    args = parser.parse_args()
    work = os.path.join(run.TOP, "build", "bench")
    os.makedirs(work, exist_ok=True)
    zequnzip, _ = run.build_zequnzip(work, args.at)
    shapes = [
        ("600 names under one prefix of", shared_prefix, [2500, 5000, 10000, 20000], "characters"),
        ("names of 65 000 characters:", long_names, [4, 8, 16, 32], "names"),
        ("directory declaring entries in", declared_entries, [25, 50, 100, 200], "MiB"),
        ("empty files of short names:", short_names, [5000, 10000, 20000, 40000], "files"),
        ("one file below", deep_path, [2000, 4000, 8000, 16000], "folders"),
    ]
    print("| shape | archive KB | seconds | peak MiB | outcome | µs per KB |")
    print("|---|--:|--:|--:|---|--:|")
    with tempfile.TemporaryDirectory(dir=work) as scratch:
        for label, make, sizes, unit in shapes:
            for size in sizes:
                archive = os.path.join(scratch, "shape.zip")
                make(archive, size)
                kilobytes = os.path.getsize(archive) / 1024
                seconds, peak_kib, outcome = measure(zequnzip, archive, scratch)
                print(f"| {label} {size} {unit} | {kilobytes:.0f} | {seconds:.3f} | {peak_kib / 1024:.1f} | "
                      f"{outcome} | {seconds * 1e6 / kilobytes:.1f} |", flush=True)


if __name__ == "__main__":
    main()
