#!/usr/bin/env python3
"""zequnzip with its workers, in a build of its own (ThreadSanitizer in build/tsan, where a race
among the workers ends the run; the sanitizers of build/native otherwise):

- an archive of many files of every size, deflated and stored, in nested folders, extracted on
  one thread, on four (three times over) and on the processors' choice: every run gives exactly
  the archive's files, byte for byte, and nothing more;
- the same archive with one entry in the middle damaged, on four threads: the run fails as a
  damaged archive and that entry is nowhere under its own name.

    zequnzip_workers.py ZEQUNZIP WORK_FOLDER
"""
import random
import shutil
import struct
import subprocess
import sys
import zipfile
from pathlib import Path

DAMAGED_STATUS = 4  # zequnzip's exit status of a damaged archive


def entries():
    """Name to bytes: text that compresses well, noise that does not, empty files, and a few
    files larger than the extractor's blocks."""
    rng = random.Random(14)
    files = {}
    for number in range(160):
        folder = f"dados/{number % 7}/{number % 3}"
        kind = number % 5
        if kind == 0:
            data = b""
        elif kind == 1:
            data = "".join(f"{i:06d};Artigo n.º {i};{rng.randint(0, 999)}.50\r\n"
                           for i in range(rng.randint(1, 400))).encode("cp1252")
        elif kind == 2:
            data = rng.randbytes(rng.randint(1, 70_000))
        elif kind == 3:
            data = bytes([number]) * rng.randint(1, 200_000)
        else:
            data = rng.randbytes(512) * rng.randint(1, 40)
        files[f"{folder}/ficheiro{number:03d}.dat"] = data
    for number in range(3):
        files[f"grandes/grande{number}.bin"] = rng.randbytes(1 << 20) + bytes(2 << 20)
    return files


def write_archive(path, files):
    with zipfile.ZipFile(path, "w") as archive:
        for index, (name, data) in enumerate(sorted(files.items())):
            method = zipfile.ZIP_STORED if index % 4 == 0 else zipfile.ZIP_DEFLATED
            archive.writestr(zipfile.ZipInfo(name, date_time=(2006, 4, 18, 12, 0, 0)), data, method)


def damage(path, name):
    """Flips bytes in the middle of that entry's compressed data."""
    data = bytearray(path.read_bytes())
    with zipfile.ZipFile(path) as archive:
        info = archive.getinfo(name)
    name_length, extra_length = struct.unpack_from("<HH", data, info.header_offset + 26)
    middle = info.header_offset + 30 + name_length + extra_length + info.compress_size // 2
    for offset in range(middle - 2, middle + 2):
        data[offset] ^= 0xFF
    path.write_bytes(bytes(data))


def tree(folder):
    return {p.relative_to(folder).as_posix(): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


def run(zequnzip, arguments, what):
    result = subprocess.run([zequnzip, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=240)
    said = result.stderr.decode(errors="replace").strip()
    if "Sanitizer" in said:
        raise SystemExit(f"{what}: the sanitizer reported:\n{said}")
    return result.returncode, said


def main(arguments):
    if len(arguments) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    zequnzip, work = arguments[0], Path(arguments[1])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    files = entries()
    archive = work / "amostra.zip"
    write_archive(archive, files)

    failures = []
    runs = [["--threads", "1"]] + [["--threads", "4"]] * 3 + [[]]
    for number, options in enumerate(runs):
        what = f"zequnzip {' '.join(options) or '(its own choice of threads)'}"
        target = work / f"extraido{number}"
        status, said = run(zequnzip, [*options, str(archive), str(target)], what)
        if status != 0:
            failures.append(f"{what} exited {status}: {said}")
            continue
        got = tree(target)
        wrong = sorted(name for name in files if got.get(name) != files[name])
        extra = sorted(set(got) - set(files))
        if wrong or extra:
            failures.append(f"{what}: files missing or different {wrong[:5]}, files not in the archive {extra[:5]}")
        print(f"{what}: {len(got)} files as in the archive" if not (wrong or extra) else f"{what}: FAILED")

    names = sorted(name for name in files if len(files[name]) > 10_000)
    broken = names[len(names) // 2]
    damaged = work / "danificado.zip"
    shutil.copyfile(archive, damaged)
    damage(damaged, broken)
    target = work / "danificado"
    status, said = run(zequnzip, ["--threads", "4", str(damaged), str(target)], "the damaged archive")
    if status != DAMAGED_STATUS:
        failures.append(f"the damaged archive: zequnzip exited {status}, expected {DAMAGED_STATUS}: {said}")
    if (target / broken).exists():
        failures.append(f"the damaged archive: {broken} is there under its own name")
    print(f"the damaged archive ({broken}): exit status {status}")

    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
