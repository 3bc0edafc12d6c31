"""The release CD for the tests: scripts/release over the sample CD, a throwaway signing
certificate, and the check tool of the native build."""

import hashlib
import os
import re
import subprocess
import sys
from pathlib import Path

from zeq_roads import cd_parts_dir
from zeq_wine import (REPOSITORY, Skip, TestFailure, _bounded, as_wine_user, check, log, output_root, remove_tree,
                      skipped_status, windows_build_dir)

SIGN_PASSWORD = "palavra-passe de teste"


def cd_check_tool():
    """zeq_cd_check of the native build whose tests these are (beside its e2e folder)."""
    tool = Path(os.environ.get("ZEQ_CD_CHECK", output_root().parent / "zeq_cd_check"))
    if not tool.is_file():
        raise Skip(f"{tool} is not built")
    return tool


def throwaway_certificate(folder):
    """A self-signed code-signing certificate: (its PKCS#12 file, its PEM certificate)."""
    folder.mkdir(parents=True, exist_ok=True)
    key, pem, pfx = folder / "key.pem", folder / "cert.pem", folder / "cert.pfx"
    _bounded(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-keyout", str(key), "-out", str(pem),
              "-days", "2", "-nodes", "-subj", "/CN=ZEQ-Software Teste", "-addext",
              "extendedKeyUsage=codeSigning"], 60)
    # The password goes through the environment, as the release script takes it.
    _bounded(["openssl", "pkcs12", "-export", "-out", str(pfx), "-inkey", str(key), "-in", str(pem),
              "-passout", "env:ZEQ_TEST_PFX_PASSWORD"], 60,
             env=dict(os.environ, ZEQ_TEST_PFX_PASSWORD=SIGN_PASSWORD))
    return pfx, pem


def release(content, out, pfx=None, options=(), setup=None, check_tool=None, **environment):
    """Runs scripts/release with these options and settings (ZEQ_CD_LABEL="...", ...); returns (exit
    status, its output)."""
    env = dict(os.environ, ZEQ_SETUP_EXE=str(setup or windows_build_dir() / "setup.exe"),
               ZEQ_CD_CHECK=str(check_tool or cd_check_tool()))
    for name in ("ZEQ_SIGN_PFX", "ZEQ_SIGN_PASSWORD", "ZEQ_SIGN_PASSWORD_FILE", "ZEQ_SIGN_TIMESTAMP_URL",
                 "ZEQ_CD_LABEL"):
        env.pop(name, None)
    if pfx:
        env.update(ZEQ_SIGN_PFX=str(pfx), ZEQ_SIGN_PASSWORD=SIGN_PASSWORD)
    env.update(environment)
    result = subprocess.run([str(REPOSITORY / "scripts" / "release"), *options, str(content), str(out)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
    output = result.stdout.decode("utf-8", errors="replace")
    log(f"scripts/release {' '.join(options)} {content} {out}: exit {result.returncode}\n{output}")
    return result.returncode, output


def tree_version():
    """The project's VERSION, the one version number of the tree ("6.40")."""
    text = (REPOSITORY / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(\S+ VERSION ([0-9]\.[0-9][0-9])\b", text).group(1)


def check_release_files(out, version):
    """SHA256SUMS and MANIFEST beside the image, read back against it: every file of the image (by
    its Joliet names, read back into readback/) has its checksum and its line with its size, and
    nothing else is listed. Returns the manifest's rows: path -> (bytes, kind, read by)."""
    image = out / f"zeq-cd-{version}.iso"
    readback = out / "readback"
    on_image = sorted(str(p.relative_to(readback)) for p in readback.rglob("*") if p.is_file())
    sums = {}
    for line in (out / "SHA256SUMS").read_text(encoding="utf-8").splitlines():
        digest, name = line.split("  ", 1)
        sums[name] = digest
    check(sums.pop(image.name, None) == hashlib.sha256(image.read_bytes()).hexdigest(),
          "SHA256SUMS does not give the image's checksum")
    check(sorted(sums) == [f"cd/{p}" for p in on_image],
          f"SHA256SUMS lists other files than the image holds: {sorted(set(sums) ^ {f'cd/{p}' for p in on_image})}")
    for name in on_image:
        check(sums[f"cd/{name}"] == hashlib.sha256((readback / name).read_bytes()).hexdigest(),
              f"SHA256SUMS gives another checksum for {name} than the image's")
    verified = _bounded(["sha256sum", "-c", "--quiet", "SHA256SUMS"], 120, cwd=out, check_status=False)
    check(verified.returncode == 0, f"sha256sum -c does not take SHA256SUMS: {verified.stdout!r} {verified.stderr!r}")

    rows = {}
    for line in (out / "MANIFEST").read_text(encoding="utf-8").splitlines():
        if not line.startswith("#"):
            path, size, kind, readers = line.split("\t")
            rows[path] = (int(size), kind, readers)
    check(sorted(rows) == on_image, f"MANIFEST lists other files than the image holds: {sorted(set(rows) ^ set(on_image))}")
    for name in on_image:
        check(rows[name][0] == (readback / name).stat().st_size, f"MANIFEST gives another size for {name}")
    return rows


def verify_signature(exe, pem):
    result = _bounded(["osslsigncode", "verify", "-in", str(exe), "-CAfile", str(pem)], 60, check_status=False)
    text = result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace")
    check(result.returncode == 0 and "Signature verification: ok" in text,
          f"osslsigncode verify does not accept {exe}:\n{text}")


def sample_cd(folder, *options):
    """The sample CD generated into `folder` with these options (--minimal, --version 6.51, ...)."""
    _bounded([sys.executable, str(REPOSITORY / "tools" / "sample_cd" / "make_sample_cd.py"), "--setup",
              str(windows_build_dir() / "setup.exe"), "--parts", str(cd_parts_dir()), "--out", str(folder),
              *options], 180)
    return folder


def run_release_test(name, body):
    """Runs body(folder) in a fresh output folder as the Wine user, as a maker who is not root, and
    exits with the test's status; skipped without the Windows build."""
    def run(folder):
        try:
            if not (windows_build_dir() / "setup.exe").is_file() or not (cd_parts_dir() / "comdlg32.ocx").is_file():
                raise Skip(f"the Windows build is not in {windows_build_dir()}")
            folder.mkdir(parents=True)
            body(folder)
        except Skip as reason:
            log(f"{name}: skipped: {reason}")
            return skipped_status()
        except TestFailure as failure:
            log(f"{name}: FAILED: {failure}")
            return 1
        log(f"{name}: passed")
        return 0

    folder = output_root() / name
    remove_tree(folder)
    sys.exit(as_wine_user(lambda: run(folder)))
