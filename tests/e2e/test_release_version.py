#!/usr/bin/env python3
"""The version changed in one place and seen everywhere: a copy of the tree whose only change is
the project's VERSION (6.51 for the tree's 6.40) builds setup.exe and the CD check of that
version; setup.exe's version resource and manifest, the roads of the CD check (the wizard's new
installations read portugal\\mf\\651\\pos651_1.in@), the release's image name, label and autorun.inf
follow. The release refuses the tree's own sample CD (its edition folders are of the old version),
a setup.exe of another version than the check, and the old version's picture; a sample CD made
for 6.51 is released, with a warning for its version picture, which no one has recorded yet.
Needs no Wine; builds two small targets of the copy (setup and zeq_cd_check)."""
import os
import re
import shutil

from zeq_release import check_release_files, release, run_release_test, sample_cd, tree_version
from zeq_wine import REPOSITORY, Skip, _bounded, check

OLD = tree_version()
NEW = f"{OLD[0]}.{(int(OLD[2:]) + 11) % 100:02d}"  # 6.40 gives 6.51
OLD_DIGITS, NEW_DIGITS = OLD.replace(".", ""), NEW.replace(".", "")


def scratch_tree(folder):
    """The tree's sources as they are in the work tree, with another project VERSION."""
    folder.mkdir(parents=True)
    shutil.copy2(REPOSITORY / "CMakeLists.txt", folder / "CMakeLists.txt")
    for name in ("cmake", "src", "tools", "tests"):
        shutil.copytree(REPOSITORY / name, folder / name, ignore=shutil.ignore_patterns("__pycache__"))
    cmake_lists = folder / "CMakeLists.txt"
    text = cmake_lists.read_text(encoding="utf-8")
    changed = text.replace(f"project(zeq_setup VERSION {OLD} ", f"project(zeq_setup VERSION {NEW} ", 1)
    check(changed != text, f"CMakeLists.txt has no project VERSION {OLD}")
    cmake_lists.write_text(changed, encoding="utf-8")


def build(source, binary, target, *options):
    jobs = os.environ.get("ZEQ_JOBS", "2")
    _bounded(["cmake", "-S", str(source), "-B", str(binary), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
              *options], 240)
    _bounded(["cmake", "--build", str(binary), "-j", jobs, "--target", target], 600)


def resource_version(exe):
    """The fixed file and product versions and the FileVersion and ProductVersion texts."""
    data = exe.read_bytes()
    fixed = data.find(b"\xbd\x04\xef\xfe", data.find("VS_VERSION_INFO".encode("utf-16-le")))
    numbers = [int.from_bytes(data[fixed + at:fixed + at + 4], "little") for at in (8, 12, 16, 20)]
    texts = {}
    for key in ("FileVersion", "ProductVersion"):
        at = data.find(key.encode("utf-16-le") + b"\0\0")
        value = data[(at + len(key) * 2 + 2 + 3) & ~3:][:32].decode("utf-16-le", errors="replace")
        texts[key] = value.split("\0")[0]
    return numbers, texts


def body(folder):
    if shutil.which("i686-w64-mingw32-g++") is None or shutil.which("ninja") is None:
        raise Skip("mingw-w64 or ninja is not installed")
    source = folder / "tree"
    scratch_tree(source)
    build(source, folder / "windows", "setup", f"-DCMAKE_TOOLCHAIN_FILE={source / 'cmake' / 'mingw-i686.cmake'}")
    build(source, folder / "native", "zeq_cd_check")
    setup, check_tool = folder / "windows" / "setup.exe", folder / "native" / "zeq_cd_check"

    # setup.exe: its version resource and its manifest.
    numbers, texts = resource_version(setup)
    major, minor = int(NEW[0]), int(NEW[2:])
    check(numbers == [major << 16 | minor, 0, major << 16 | minor, 0], f"the fixed versions are {numbers}")
    check(texts == {"FileVersion": NEW, "ProductVersion": NEW}, f"the version texts are {texts}")
    identity = re.search(rb'name="ZEQ-Software.Setup" version="([^"]*)"', setup.read_bytes())
    check(identity and identity.group(1) == f"{major}.{minor}.0.0".encode(),
          f"the manifest's identity is {identity and identity.group(1)}")

    # The CD check: its version, and the wizard's new installations read the new edition folders.
    version = _bounded([str(check_tool), "--version"], 30).stdout.decode().strip()
    check(version == NEW, f"zeq_cd_check --version gives {version}")
    listing = _bounded([str(check_tool), "--list"], 60).stdout.decode()
    check(f"  archive  portugal\\mf\\{NEW_DIGITS}\\pos{NEW_DIGITS}_1.in@" in listing
          and f"\\{OLD_DIGITS}\\" not in listing, "the roads do not read the new version's edition folders")

    # The tree's own sample CD: every edition folder is of the old version.
    old_content = sample_cd(folder / "old-content")
    out = folder / "old-release"
    status, output = release(old_content, out, setup=setup, check_tool=check_tool)
    check(status == 1 and not out.exists(), f"the release of {OLD} folders ended {status}, leaving {out.exists()}")
    check(f"  refused  portugal\\mf\\{OLD_DIGITS}: an edition folder of version {OLD}, but this setup.exe installs "
          f"version {NEW} from portugal\\mf\\{NEW_DIGITS};" in output
          and f"  missing  guine\\rm\\{NEW_DIGITS}\\: the edition folder of version {NEW}" in output
          and "CD not ready: 8 missing, 8 refused, on 32 of 34 installations." in output,
          f"the old version's edition folders are not refused as such: {output}")

    # The new version's content, with the tree's own setup.exe: the two builds differ.
    content = sample_cd(folder / "content", "--version", NEW)
    out = folder / "mixed-release"
    status, output = release(content, out, check_tool=check_tool)
    check(status == 1 and not out.exists() and f"is version {OLD}, the CD check" in output
          and f"version {NEW}: build both from one tree" in output and "CD content" not in output,
          f"a setup.exe of {OLD} with the check of {NEW} is not refused first: {output}")

    # The old version's picture on the new version's CD.
    picture = content / "autorun" / "bin" / "CD_VR64X.bmp"
    drawn = picture.read_bytes()
    picture.write_bytes((old_content / "autorun" / "bin" / "CD_VR64X.bmp").read_bytes())
    out = folder / "old-picture"
    status, output = release(content, out, setup=setup, check_tool=check_tool)
    check(status == 1 and not out.exists() and f"autorun\\bin\\CD_VR64X.bmp: it is the picture of version {OLD}"
          in output and f"setup.exe installs {NEW}: put the picture of {NEW} in its place" in output,
          f"the old version's picture is not refused: {output}")
    picture.write_bytes(drawn)

    out = folder / "release"
    status, output = release(content, out, setup=setup, check_tool=check_tool)
    check(status == 0, f"the release of {NEW} failed: {output}")
    check(f"release: warning: autorun\\bin\\CD_VR64X.bmp is no picture of tools/cd_check/version_pictures.txt: "
          f"look at it, and when it shows version {NEW}" in output, f"the new picture is not warned of: {output}")
    check(f"version {NEW}, label ZEQ{NEW_DIGITS}, setup.exe UNSIGNED" in output, "the summary names another version")
    rows = check_release_files(out, NEW)
    check(f"portugal/mf/{NEW_DIGITS}/pos{NEW_DIGITS}_1.in@" in rows, "MANIFEST lacks the new edition folder")
    check((out / "readback" / "autorun.inf").read_bytes().endswith(f"label=ZEQ-Software {NEW}\r\n".encode()),
          "autorun.inf names another version")
    check(_bounded(["xorriso", "-indev", str(out / f"zeq-cd-{NEW}.iso"), "-pvd_info"], 60).stdout.decode()
          .count(f"Volume Id    : ZEQ{NEW_DIGITS}") == 1, "the image's label is not the new version's")


if __name__ == "__main__":
    run_release_test("release_version", body)
