"""The peers of setup.exe in the CD-drive benchmark: installers made by NSIS (Debian's makensis)
that install the same files silently from the same drive, generated from the CD's list of the
typical road's archives.

- zlib: every file compressed on its own with zlib, the installer's CRC checked at its start (the
  whole installer read once before anything is installed; NSIS's default);
- zlib-nocrc: the same without the check (CRCCheck off);
- lzma-solid: all files in one solid lzma stream;
- unzip: a small installer that runs bench/win32/plain_unzip.c (a one-thread zlib unzip) on each
  of the CD's eight archives in turn.

Each installs, into the folder given by /D= (c:\\usr\\zeq), the files of the eight component
archives (as setup.exe extracts them: in order, a later one replacing an earlier one's file) and
the three documents setup.exe copies (ZEQROT.TXT, emp0 and pos0 documents). The runtime
archives, the controls and the support files that setup.exe puts into c:\\zeqexemf before the
folder dialog are not theirs. They go into the CD's folder "peers" (D:\\peers).
"""

import hashlib
import os
import shutil
import subprocess
import time
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
PEERS = ("zlib", "zlib-nocrc", "lzma-solid", "unzip")
DOCUMENTS = ("ZEQROT.TXT", "emp06400.doc", "pos06400.doc")
UNZIP = "plain_unzip.exe"


def edition_folder(cd):
    return Path(cd) / "portugal" / "mf" / "640"


def nsis_text(text):
    return text.replace("$", "$$")


def stage(archives, staging):
    """The files the archives put into the install folder, extracted in order into `staging`
    with their stored times; returns their paths relative to it, in the order installed."""
    shutil.rmtree(staging, ignore_errors=True)
    staging.mkdir(parents=True)
    order = {}
    for archive in archives:
        with zipfile.ZipFile(archive) as z:
            for info in z.infolist():
                if info.is_dir():
                    continue
                target = staging.joinpath(*info.filename.split("/"))
                target.parent.mkdir(parents=True, exist_ok=True)
                with z.open(info) as source, open(target, "wb") as out:
                    shutil.copyfileobj(source, out, 1 << 20)
                moment = time.mktime(info.date_time + (0, 0, -1))
                os.utime(target, (moment, moment))
                order.pop(info.filename.lower(), None)
                order[info.filename.lower()] = info.filename
    return list(order.values())


def script(peer, outfile, files, staging, documents, archive_names):
    """The .nsi text of one peer."""
    lines = ["Unicode true", 'Name "ZEQ bench peer"', f'OutFile "{outfile}"', 'InstallDir "C:\\usr\\zeq"',
             "RequestExecutionLevel admin", "SilentInstall silent",
             f"CRCCheck {'off' if peer == 'zlib-nocrc' else 'on'}",
             "SetCompressor /SOLID lzma" if peer == "lzma-solid" else "SetCompressor zlib",
             "Section"]
    if peer == "unzip":
        for number, name in enumerate(archive_names):
            lines += [f"ExecWait '\"$EXEDIR\\{UNZIP}\" \"$EXEDIR\\..\\portugal\\mf\\640\\{nsis_text(name)}\" "
                      f"\"$INSTDIR\"' $0",
                      f"IntCmp $0 0 extracted_{number}", "SetErrorLevel 3", "Quit", f"extracted_{number}:"]
    else:
        folder = None
        for name in files:
            parent = "\\".join(name.split("/")[:-1])
            if parent != folder:
                lines.append(f'SetOutPath "$INSTDIR{chr(92) + nsis_text(parent) if parent else ""}"')
                folder = parent
            lines.append(f'File "{nsis_text(str(staging.joinpath(*name.split("/"))))}"')
    lines.append('SetOutPath "$INSTDIR"')
    lines += [f'File "{nsis_text(str(document))}"' for document in documents]
    lines.append("SectionEnd")
    return "\n".join(lines) + "\n"


def build_unzip(target):
    subprocess.run(["i686-w64-mingw32-gcc", "-O2", "-municode", "-static", "-o", str(target),
                    str(HERE / "win32" / "plain_unzip.c"), "-lz"], check=True)


def make_peers(cd, archive_names, work, log=print):
    """The four peers (and plain_unzip.exe) in CD/peers, made again only when the CD's archives or
    this generator changed. Returns {peer: path on the host}."""
    cd, work = Path(cd), Path(work)
    archives = [edition_folder(cd) / name for name in archive_names]
    documents = [edition_folder(cd) / name for name in DOCUMENTS]
    digest = hashlib.sha256()
    for path in archives + documents + [Path(__file__), HERE / "win32" / "plain_unzip.c"]:
        digest.update(f"{path.name} {path.stat().st_size} {path.stat().st_mtime_ns}\n".encode())
    stamp = digest.hexdigest()
    peers_folder = cd / "peers"
    outputs = {peer: peers_folder / f"nsis-{peer}.exe" for peer in PEERS}
    stamp_file = work / "peers.stamp"
    if stamp_file.is_file() and stamp_file.read_text() == stamp and all(p.is_file() for p in outputs.values()):
        return outputs
    peers_folder.mkdir(parents=True, exist_ok=True)
    staging = work / "staging"
    log(f"staging the files of {len(archives)} archives in {staging}")
    files = stage(archives, staging)
    build_unzip(peers_folder / UNZIP)
    for peer in PEERS:
        nsi = work / f"nsis-{peer}.nsi"
        nsi.write_text(script(peer, outputs[peer], files, staging, documents, archive_names), encoding="utf-8")
        log(f"makensis {nsi.name} ({len(files)} files)")
        started = time.monotonic()
        subprocess.run(["makensis", "-V1", str(nsi)], check=True)
        log(f"  {outputs[peer].stat().st_size / 1e6:.1f} MB in {time.monotonic() - started:.0f} s")
    stamp_file.write_text(stamp)
    return outputs
