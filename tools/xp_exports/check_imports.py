#!/usr/bin/env python3
"""Every function the Windows programs of the build import must be one that Windows XP SP3
exports: the system's loader refuses to start a program that names a missing one ("the procedure
entry point ... could not be located"), before any of its code runs. A newer function is looked
up at run time instead (GetProcAddress), which no import table shows.

The functions XP SP3 exports are listed here, one file per library (kernel32.txt for
kernel32.dll), each entry with how it was checked (README.md).

    check_imports.py [--objdump OBJDUMP] PROGRAM...   the programs' imports against the lists
    check_imports.py --build DIR                      setup.exe of the Windows build and every other
                                                      program and library made beside it
    check_imports.py --objdump-output FILE [--expect-refused NAME,...]
                                                      the same from objdump -p output kept in FILE;
                                                      with the names, passes when exactly those are refused
    check_imports.py --lists [--wine DIR] [--cxx CXX] the lists themselves against Wine's libraries
                                                      and the XP headers of mingw-w64
Exits with 0 when every import is listed, 1 otherwise (each one named), 77 when there is nothing
to check (a program not built; 1 under CI=true).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

LISTS = Path(__file__).resolve().parent
# Libraries of the C runtime, whose functions no Windows header declares.
RUNTIME_LIBRARIES = {"msvcrt.dll"}
WINE_LIBRARIES = Path("/usr/lib/i386-linux-gnu/wine/i386-windows")


def skipped():
    return 1 if os.environ.get("CI") == "true" else 77


def list_path(library):
    return LISTS / (library.lower().removesuffix(".dll") + ".txt")


def read_list(library):
    """{function: note} of the library's list; None when there is no list."""
    path = list_path(library)
    if not path.is_file():
        return None
    entries = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            name, _, note = line.partition(" ")
            entries[name] = note.strip()
    return entries


def parse_imports(objdump_output):
    """{program's library (lower case): [functions]} from `objdump -p`; an import by ordinal is
    named "#N"."""
    imports, library = {}, None
    for line in objdump_output.splitlines():
        match = re.match(r"\s*DLL Name: (\S+)", line)
        if match:
            library = match.group(1).lower()
            imports.setdefault(library, [])
            continue
        if library is None:
            continue
        match = re.match(r"\s*[0-9a-fA-F]+\s+\d+\s+(\S+)\s*$", line)
        if match:
            imports[library].append(match.group(1))
            continue
        match = re.match(r"\s*[0-9a-fA-F]+\s+<none>\s+([0-9a-fA-F]+)\s*$", line)
        if match:
            imports[library].append(f"#{int(match.group(1), 16)}")
    return imports


def refused(imports):
    """[(library, function, why)] of the imports that XP SP3 does not export (or not by name)."""
    found = []
    for library, functions in sorted(imports.items()):
        listed = read_list(library)
        for function in functions:
            if listed is None:
                found.append((library, function, f"no list of what XP SP3's {library} exports ({list_path(library).name})"))
            elif function not in listed:
                found.append((library, function, f"not in the list of what XP SP3's {library} exports ({list_path(library).name})"))
    return found


def check_programs(outputs, expected=None):
    """outputs: [(program name, objdump -p output)]; `expected`: the functions that must be refused."""
    if expected is not None:
        names = sorted(f for _, output in outputs for _, f, _ in refused(parse_imports(output)))
        print(f"refused: {', '.join(names) or 'none'}")
        return 0 if names == sorted(expected) else 1
    failures = 0
    for name, output in outputs:
        imports = parse_imports(output)
        if not imports:
            print(f"{name}: no import table read")
            failures += 1
            continue
        problems = refused(imports)
        for library, function, why in problems:
            print(f"{name}: imports {library}!{function}, {why}: look it up at run time with a fallback, "
                  f"or list it with how XP's having it was checked (README.md)")
        failures += len(problems)
        if not problems:
            count = sum(len(f) for f in imports.values())
            print(f"{name}: {count} imports from {len(imports)} libraries, all exported by Windows XP SP3")
    return 1 if failures else 0


def wine_exports(library, wine):
    output = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(wine / library)], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True).stdout
    table = output.split("[Ordinal/Name Pointer] Table", 1)
    return set(re.findall(r"\]\s+(\S+)", table[1])) if len(table) == 2 else set()


def undeclared(functions, cxx):
    """The functions that the headers do not declare for _WIN32_WINNT=0x0501, compiled one by one
    after the first run names the failures."""
    headers = "#include <windows.h>\n#include <shlobj.h>\n#include <commctrl.h>\n#include <sddl.h>\n#include <aclapi.h>\n"
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder) / "probe.cpp"
        lines = [f"auto* probe_{i} = &::{name};" for i, name in enumerate(functions)]
        source.write_text(headers + "\n".join(lines) + "\n", encoding="utf-8")
        result = subprocess.run([cxx, "-fsyntax-only", "-D_WIN32_WINNT=0x0501", "-DWINVER=0x0501", "-DUNICODE",
                                 "-D_UNICODE", str(source)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        failing = set()
        for line in result.stdout.splitlines():
            match = re.search(r"probe\.cpp:(\d+):", line)
            if match and "error" in line:
                index = int(match.group(1)) - headers.count("\n") - 1
                if 0 <= index < len(functions):
                    failing.add(functions[index])
        return sorted(failing)


def check_lists(wine, cxx):
    """Each entry exported by Wine's library of that name and, but for the C runtime and entries
    whose reference page is named, declared by the headers for XP."""
    import shutil
    if not wine.is_dir() or not shutil.which(cxx):
        print(f"cannot check the lists: no Wine libraries in {wine} or no {cxx}")
        return skipped()
    problems = 0
    for path in sorted(p for p in LISTS.glob("*.txt") if p.name != "CMakeLists.txt"):
        library = path.stem + ".dll"
        entries = read_list(library)
        exported = wine_exports(library, wine)
        if not exported:
            print(f"{path.name}: Wine has no {library} in {wine}")
            problems += 1
            continue
        for name in sorted(set(entries) - exported):
            print(f"{path.name}: {name} is not exported by Wine's {library}")
            problems += 1
        if library not in RUNTIME_LIBRARIES:
            for name in undeclared(sorted(n for n, note in entries.items() if not note.startswith("doc:")), cxx):
                print(f"{path.name}: {name} is not declared by the headers for Windows XP (_WIN32_WINNT=0x0501)")
                problems += 1
        print(f"{path.name}: {len(entries)} entries checked")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", nargs="*", type=Path)
    parser.add_argument("--objdump", default="i686-w64-mingw32-objdump")
    parser.add_argument("--objdump-output", type=Path, help="objdump -p output kept in a file")
    parser.add_argument("--expect-refused", help="the functions the output must be refused for, separated by commas")
    parser.add_argument("--build", type=Path, help="the Windows build folder")
    parser.add_argument("--lists", action="store_true", help="check the lists themselves")
    parser.add_argument("--wine", type=Path, default=WINE_LIBRARIES)
    parser.add_argument("--cxx", default="i686-w64-mingw32-g++")
    options = parser.parse_args()
    if options.lists:
        return check_lists(options.wine, options.cxx)
    if options.objdump_output:
        expected = options.expect_refused.split(",") if options.expect_refused else None
        return check_programs([(options.objdump_output.name, options.objdump_output.read_text(encoding="utf-8"))],
                              expected)
    if options.build:
        setup = options.build / "setup.exe"
        if not setup.is_file():
            print(f"not built: {setup}")
            return skipped()
        others = sorted(p for pattern in ("*.exe", "cd-parts/*.exe", "cd-parts/*.dll", "cd-parts/*.ocx",
                                          "cd-parts/*.DLL") for p in options.build.glob(pattern) if p != setup)
        options.programs = [setup] + others
    missing = [p for p in options.programs if not p.is_file()]
    if not options.programs or missing:
        print(f"not built: {', '.join(map(str, missing)) or 'no program named'}")
        return skipped()
    outputs = []
    for program in options.programs:
        result = subprocess.run([options.objdump, "-p", str(program)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)
        if result.returncode != 0:
            print(f"{program.name}: {options.objdump} could not read it: {result.stderr.strip()}")
            return 1
        outputs.append((program.name, result.stdout))
    return check_programs(outputs)


if __name__ == "__main__":
    sys.exit(main())
