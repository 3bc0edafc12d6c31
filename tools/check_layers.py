#!/usr/bin/env python3
"""Checks that the folders of src/, and the tools and benchmarks built on them, depend on each
other as the drawing in docs/ORGANIZATION.md says. The drawing's arrows are written out below it,
in the code block marked `layers`, one line a folder: `engine -> registry primitives`,
`tools/tables -> ui`. A file may include its own folder and every folder its folder reaches along
the arrows, nothing else; every arrow must stand for at least one #include; the arrows make no
circle; and every folder of src/, every folder of tools/ and bench/ with C++ in it, has its line.
    tools/check_layers.py [repository]
Prints what is wrong and exits 1, or exits 0.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = {".h", ".cpp", ".inc"}


def folder_of(path):
    """The folder a path below src/ belongs to: its first part, or platform/<name>."""
    parts = pathlib.PurePosixPath(path).parts
    if len(parts) < 2:
        return None
    if parts[0] == "platform":
        return "/".join(parts[:2]) if len(parts) > 2 else None
    return parts[0]


def tool_folder_of(path):
    """The line a C++ file of tools/ or bench/ belongs to: tools/<name>, or bench."""
    parts = pathlib.PurePosixPath(path).parts
    if parts[0] == "bench":
        return "bench"
    return "/".join(parts[:2]) if parts[0] == "tools" and len(parts) > 2 else None


def read_arrows(organization):
    text = organization.read_text(encoding="utf-8")
    block = re.search(r"^```layers\n(.*?)^```", text, re.MULTILINE | re.DOTALL)
    if not block:
        raise SystemExit(f"{organization}: no code block marked layers")
    arrows = {}
    for line in block.group(1).splitlines():
        if not line.strip():
            continue
        name, sep, targets = line.partition("->")
        if not sep:
            raise SystemExit(f"{organization}: not an arrow line: {line!r}")
        arrows[name.strip()] = set(targets.split())
    return arrows


def reach(arrows, start):
    seen, todo = set(), list(arrows.get(start, ()))
    while todo:
        folder = todo.pop()
        if folder not in seen:
            seen.add(folder)
            todo.extend(arrows.get(folder, ()))
    return seen


def problems(root):
    arrows = read_arrows(root / "docs" / "ORGANIZATION.md")
    src = root / "src"
    wrong = []
    for folder, targets in sorted(arrows.items()):
        for target in sorted(targets - arrows.keys()):
            wrong.append(f"the arrow {folder} -> {target} points to a folder without a line")
        if folder in reach(arrows, folder):
            wrong.append(f"{folder} reaches itself along the arrows: the folders are not layers")

    used = set()
    files = [(path, "src/" + path.relative_to(src).as_posix(), folder_of(path.relative_to(src).as_posix()))
             for path in sorted(src.rglob("*"))]
    for top in ("tools", "bench"):
        files += [(path, path.relative_to(root).as_posix(), tool_folder_of(path.relative_to(root).as_posix()))
                  for path in sorted((root / top).rglob("*"))]
    for path, relative, folder in files:
        if path.suffix not in SOURCES or not path.is_file() or folder is None:
            continue
        if folder not in arrows:
            wrong.append(f"{relative}: its folder {folder} has no line under the drawing")
            continue
        allowed = reach(arrows, folder)
        for included in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            target = folder_of(included)
            if target is None or target == folder:
                continue
            if target not in allowed:
                wrong.append(f"{relative} includes {included}: "
                             f"{folder} does not reach {target}")
            elif target in arrows[folder]:
                used.add((folder, target))

    for folder, targets in sorted(arrows.items()):
        for target in sorted(targets & arrows.keys()):
            if (folder, target) not in used:
                wrong.append(f"the arrow {folder} -> {target} stands for no #include")
    return wrong


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    wrong = problems(root.resolve())
    for line in wrong:
        print(line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
