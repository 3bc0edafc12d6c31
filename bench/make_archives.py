#!/usr/bin/env python3
"""Generates the benchmark archives, the same bytes every time for the same seed.

  a    about 4 000 files of 2-200 KiB in nested folders, about 180 MB: text-like, binary-like
       and incompressible files, as an application's folder holds them
  b    five files of 40-80 MB, about 310 MB, each a mixture of the three kinds
  big  one entry of 1 GiB (for the peak-memory check)

Each set gives SET.zip (deflate, zlib level 6) and, for a and b, SET.files/: the same files
uncompressed, which the benchmark compares every tool's output with and copies for the write
limits. SET.stamp records what was made, so a second call with the same seed does nothing.

Usage: make_archives.py [--out DIR] [--seed N] [SET ...]     (sets: a b big; default a b)
"""

import argparse
import hashlib
import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile

GENERATOR_VERSION = 2
DEFAULT_SEED = 9
TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_OUT = os.path.join(TOP, "build", "bench")

KiB = 1024
MB = 1000 * 1000
MiB = 1024 * 1024

SET_A_FILES = 4000
SET_A_BYTES = 180 * MB
SET_A_SMALLEST = 2 * KiB
SET_A_LARGEST = 200 * KiB
SET_B_FILES = 5
SET_B_BYTES = 310 * MB
SET_B_SMALLEST = 40 * MB
SET_B_LARGEST = 80 * MB
BIG_BYTES = 1024 * MiB

# A fixed moment, so that the archives do not depend on the clock.
BASE_TIME = (2024, 5, 17, 9, 30, 0)


class Content:
    """Sources of the three kinds of bytes, all drawn from one seeded generator."""

    POOL_BYTES = 4 * MiB

    def __init__(self, rng):
        self.rng = rng
        self.words = self._vocabulary()
        self.text_pool = self._text_pool()
        self.binary_pool = self._binary_pool()

    def _vocabulary(self):
        rng = self.rng
        syllables = [c + v for c in "bcdfglmnprstvxz" for v in "aeiou"] + ["ção", "ões", "ão", "lh", "nh"]
        words = set()
        while len(words) < 3000:
            words.add("".join(rng.choice(syllables) for _ in range(rng.choice((1, 2, 2, 3, 3, 4)))))
        return sorted(words)

    def name_words(self):
        """The words that make plain names, the same on every system."""
        return [w for w in self.words if w.isascii()]

    def _text_pool(self):
        """Documentation, configuration, source-like and record lines, as a suite's text files hold.
        Words follow a Zipf law, as in any language, which gives text its usual compression."""
        rng, words = self.rng, self.words
        weights = [1 / (rank + 1) for rank in range(len(words))]
        drawn = iter(rng.choices(words, weights=weights, k=1_200_000))
        lines = []
        size = 0
        while size < self.POOL_BYTES:
            kind = rng.random()
            if kind < 0.45:
                line = " ".join(next(drawn) for _ in range(rng.randint(6, 18)))
                line = line.capitalize() + rng.choice((".", ".", ",", ":", ";"))
            elif kind < 0.7:
                indent = "    " * rng.randint(0, 3)
                a, b, c = next(drawn), next(drawn), next(drawn)
                line = rng.choice((
                    f"{indent}move {a}-{b} to {c}-{rng.randint(0, 20):02d}.",
                    f"{indent}if {a} > {rng.choice((0, 1, 10, 100, 999))} perform {b}-{c}.",
                    f"{indent}{a}_{b} = {c}({rng.randint(0, 16)}, \"{next(drawn)}\");",
                    f"{indent}05 {a.upper()}-{b.upper()} pic x({rng.choice((1, 2, 8, 10, 20, 40, 80))}).",
                ))
            elif kind < 0.85:
                line = f"{next(drawn)}.{next(drawn)}={rng.choice((rng.randint(0, 9), next(drawn)))}"
            else:
                line = ";".join((f"{rng.randint(1, 9999):06d}", next(drawn).upper(), next(drawn),
                                 f"{rng.randint(0, 999)}.{rng.choice((0, 50, 99)):02d}",
                                 f"2024{rng.randint(1, 12):02d}{rng.randint(1, 28):02d}"))
            lines.append(line)
            size += len(line) + 2
        return "\r\n".join(lines).encode("cp1252", errors="replace")

    def _binary_pool(self):
        """Fixed-length records of an indexed file, and skewed bytes as in program code."""
        rng, words = self.rng, self.words
        names = [w.upper().encode("cp1252", "replace")[:12].ljust(12) for w in words[:200]]
        skew = bytes(min(255, int((i / 256) ** 4 * 256)) if i % 4 else i for i in range(256))
        pieces = []
        size = 0
        record = struct.Struct("<IHHi12sIhH")
        key = rng.randint(1, 1000)
        while size < self.POOL_BYTES:
            if rng.random() < 0.6:
                count = rng.randint(64, 1024)
                recs = []
                for _ in range(count):
                    key += 1 if rng.random() < 0.8 else rng.randint(2, 9)
                    recs.append(record.pack(key, rng.randint(0, 3), rng.choice((0, 0, 0, 1, 0x8000)),
                                            rng.choice((0, 0, rng.randint(-500, 5000))), rng.choice(names),
                                            20240101 + rng.randint(0, 30), 0, 0))
                piece = b"".join(recs)
            else:
                piece = rng.randbytes(rng.randint(4 * KiB, 64 * KiB)).translate(skew)
            pieces.append(piece)
            size += len(piece)
        return b"".join(pieces)

    def _from_pool(self, pool, size):
        rng = self.rng
        parts = []
        left = size
        while left > 0:
            n = min(left, rng.randint(4 * KiB, 64 * KiB))
            at = rng.randrange(0, len(pool) - n)
            parts.append(pool[at:at + n])
            left -= n
        return b"".join(parts)

    def make(self, kind, size):
        if kind == "text":
            return self._from_pool(self.text_pool, size)
        if kind == "binary":
            return self._from_pool(self.binary_pool, size)
        return self.rng.randbytes(size)

    def mixture(self, size, weights):
        """Segments of 256 KiB to 4 MiB of each kind, in the proportions given."""
        kinds = list(weights)
        left = size
        while left > 0:
            n = min(left, self.rng.randint(256 * KiB, 4 * MiB))
            yield self.make(self.rng.choices(kinds, weights=[weights[k] for k in kinds])[0], n)
            left -= n


EXTENSIONS = {
    "text": ("txt", "cfg", "cbl", "ini", "csv", "htm", "bat"),
    "binary": ("dat", "idx", "dll", "exe", "lib", "ocx"),
    "incompressible": ("cab", "jpg", "pak", "gz"),
}


def draw_sizes(rng, count, total, smallest, largest):
    """Log-uniform sizes (small files are the many), scaled so that they add up to about total."""
    sizes = [math.exp(rng.uniform(math.log(smallest), math.log(largest))) for _ in range(count)]
    factor = total / sum(sizes)
    return [max(smallest, min(largest, round(s * factor))) for s in sizes]


def folder_tree(rng, words, count):
    """Nested folders (up to five levels), as a list of paths ending in '/'."""
    folders = []
    parents = [""]
    while len(folders) < count:
        parent = rng.choice(parents)
        if parent.count("/") >= 5:
            continue
        name = rng.choice(words)
        path = f"{parent}{name}/"
        if path in folders:
            continue
        folders.append(path)
        parents.append(path)
    return folders


def plan_set_a(rng, content):
    folders = folder_tree(rng, content.name_words(), 320)
    sizes = draw_sizes(rng, SET_A_FILES, SET_A_BYTES, SET_A_SMALLEST, SET_A_LARGEST)
    names = content.name_words()
    files = {}
    taken = set()
    for size in sizes:
        kind = rng.choices(("text", "binary", "incompressible"), weights=(45, 35, 20))[0]
        while True:
            folder = rng.choice(folders) if rng.random() < 0.97 else ""
            name = f"{folder}{rng.choice(names)}{rng.randint(0, 99)}.{rng.choice(EXTENSIONS[kind])}"
            if name.lower() not in taken:
                break
        taken.add(name.lower())
        files[name] = (kind, size)
    return folders, files


def archive_order(folders, files):
    """Depth first, a folder before what it holds and its files before its subfolders, as a packer
    walking the tree writes them."""
    entries = [(f, None) for f in folders] + [(f, spec) for f, spec in files.items()]

    def key(entry):
        name, spec = entry
        parts = name.rstrip("/").split("/")
        return ["1" + p for p in parts[:-1]] + [("1" if spec is None else "0") + parts[-1]]

    return sorted(entries, key=key)


def entry_info(name, index, folder):
    day = 1 + index % 28
    moment = (BASE_TIME[0], BASE_TIME[1], day, BASE_TIME[3], (index // 28) % 60, 2 * (index % 30))
    info = zipfile.ZipInfo(name, date_time=moment)
    info.create_system = 0  # made on Windows, as the suite's archives are
    info.external_attr = 0x10 if folder else 0x20
    info.compress_type = zipfile.ZIP_STORED if folder else zipfile.ZIP_DEFLATED
    return info


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(4 * MiB), b""):
            digest.update(block)
    return digest.hexdigest()


def check_with_unzip(path):
    result = subprocess.run(["unzip", "-tqq", path], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"make_archives: unzip -t refuses {path}:\n{result.stdout}{result.stderr}")


def write_tree_file(root, name, data_parts):
    path = os.path.join(root, *name.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        for part in data_parts:
            f.write(part)


def generate(set_name, out, seed):
    rng = random.Random(f"{seed}:{set_name}")
    content = Content(rng)
    zip_path = os.path.join(out, f"{set_name}.zip")
    tree = os.path.join(out, f"{set_name}.files") if set_name != "big" else None
    if tree:
        shutil.rmtree(tree, ignore_errors=True)
        os.makedirs(tree)
    partial = zip_path + ".part"
    file_count = 0
    total = 0
    with zipfile.ZipFile(partial, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        if set_name == "a":
            folders, files = plan_set_a(rng, content)
            for index, (name, spec) in enumerate(archive_order(folders, files)):
                info = entry_info(name, index, spec is None)
                if spec is None:
                    archive.writestr(info, b"")
                    os.makedirs(os.path.join(tree, *name.rstrip("/").split("/")), exist_ok=True)
                    continue
                data = content.make(*spec)
                archive.writestr(info, data, compresslevel=6)
                write_tree_file(tree, name, [data])
                file_count += 1
                total += len(data)
        else:
            if set_name == "b":
                names = ["dados/", "dados/artigos.dat", "dados/movimentos.dat", "docs/", "docs/manual.txt",
                         "media/", "media/imagens.pak", "runtime/", "runtime/programas.lib"]
                weights = {
                    "dados/artigos.dat": {"binary": 7, "text": 2, "incompressible": 1},
                    "dados/movimentos.dat": {"binary": 5, "text": 4, "incompressible": 1},
                    "docs/manual.txt": {"text": 8, "binary": 1, "incompressible": 1},
                    "media/imagens.pak": {"incompressible": 6, "binary": 3, "text": 1},
                    "runtime/programas.lib": {"binary": 5, "text": 3, "incompressible": 2},
                }
                sizes = iter(draw_sizes(rng, SET_B_FILES, SET_B_BYTES, SET_B_SMALLEST, SET_B_LARGEST))
                plan = [(n, (weights[n], next(sizes)) if n in weights else None) for n in names]
            else:
                plan = [("volume/", None),
                        ("volume/base.dat", ({"binary": 5, "text": 3, "incompressible": 2}, BIG_BYTES))]
            for index, (name, spec) in enumerate(plan):
                info = entry_info(name, index, spec is None)
                if spec is None:
                    archive.writestr(info, b"")
                    if tree:
                        os.makedirs(os.path.join(tree, name.rstrip("/")), exist_ok=True)
                    continue
                weights, size = spec
                info.file_size = size
                target = open(os.path.join(tree, *name.split("/")), "wb") if tree else None
                with archive.open(info, "w") as entry:
                    for part in content.mixture(size, weights):
                        entry.write(part)
                        if target:
                            target.write(part)
                if target:
                    target.close()
                file_count += 1
                total += size
    os.replace(partial, zip_path)
    check_with_unzip(zip_path)
    return {
        "generator": GENERATOR_VERSION,
        "seed": seed,
        "set": set_name,
        "files": file_count,
        "uncompressed_bytes": total,
        "archive_bytes": os.path.getsize(zip_path),
        "sha256": sha256_of(zip_path),
    }


def stamp_path(out, set_name):
    return os.path.join(out, f"{set_name}.stamp")


def read_stamp(out, set_name):
    try:
        with open(stamp_path(out, set_name)) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def up_to_date(out, set_name, seed):
    stamp = read_stamp(out, set_name)
    if not stamp or stamp.get("generator") != GENERATOR_VERSION or stamp.get("seed") != seed:
        return False
    zip_path = os.path.join(out, f"{set_name}.zip")
    if not os.path.isfile(zip_path) or os.path.getsize(zip_path) != stamp["archive_bytes"]:
        return False
    return set_name == "big" or os.path.isdir(os.path.join(out, f"{set_name}.files"))


def ensure(set_name, out=DEFAULT_OUT, seed=DEFAULT_SEED, quiet=False):
    """The stamp of the set, generating it first when missing or made otherwise."""
    os.makedirs(out, exist_ok=True)
    if not up_to_date(out, set_name, seed):
        if not quiet:
            print(f"make_archives: generating set {set_name} (seed {seed}) in {out}", file=sys.stderr, flush=True)
        os.makedirs(out, exist_ok=True)
        stamp = generate(set_name, out, seed)
        with open(stamp_path(out, set_name), "w") as f:
            json.dump(stamp, f, indent=1)
            f.write("\n")
    return read_stamp(out, set_name)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=DEFAULT_OUT)
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    parser.add_argument("sets", nargs="*", metavar="SET")
    args = parser.parse_args()
    for set_name in args.sets or ["a", "b"]:
        if set_name not in ("a", "b", "big"):
            parser.error(f"unknown set {set_name}: the sets are a, b and big")
        stamp = ensure(set_name, args.out, args.seed)
        print(f"{set_name}: {stamp['files']} files, {stamp['uncompressed_bytes'] / MB:.1f} MB uncompressed, "
              f"{stamp['archive_bytes'] / MB:.1f} MB archive, sha256 {stamp['sha256'][:16]}")


if __name__ == "__main__":
    main()
