"""The release CD for the tests: scripts/release over the sample CD, a throwaway signing
certificate, and the check tool of the native build."""

import os
import subprocess
from pathlib import Path

from zeq_wine import REPOSITORY, Skip, _bounded, check, log, output_root, windows_build_dir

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


def release(content, out, pfx=None):
    """Runs scripts/release; returns (exit status, its output)."""
    env = dict(os.environ, ZEQ_SETUP_EXE=str(windows_build_dir() / "setup.exe"), ZEQ_CD_CHECK=str(cd_check_tool()))
    for name in ("ZEQ_SIGN_PFX", "ZEQ_SIGN_PASSWORD", "ZEQ_SIGN_PASSWORD_FILE", "ZEQ_SIGN_TIMESTAMP_URL"):
        env.pop(name, None)
    if pfx:
        env.update(ZEQ_SIGN_PFX=str(pfx), ZEQ_SIGN_PASSWORD=SIGN_PASSWORD)
    result = subprocess.run([str(REPOSITORY / "scripts" / "release"), str(content), str(out)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
    output = result.stdout.decode("utf-8", errors="replace")
    log(f"scripts/release {content} {out}: exit {result.returncode}\n{output}")
    return result.returncode, output


def verify_signature(exe, pem):
    result = _bounded(["osslsigncode", "verify", "-in", str(exe), "-CAfile", str(pem)], 60, check_status=False)
    text = result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace")
    check(result.returncode == 0 and "Signature verification: ok" in text,
          f"osslsigncode verify does not accept {exe}:\n{text}")
