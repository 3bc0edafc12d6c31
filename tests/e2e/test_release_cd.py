#!/usr/bin/env python3
"""The release CD of the sample CD's content: scripts/release with a throwaway certificate
checks every road, signs setup.exe and writes the image named by the version, with SHA256SUMS and
MANIFEST beside it; the signature verifies, the image reads back as the content and as its two
lists say, its label and fields name the version and the maker, two unsigned releases give the
same image and say they are unsigned, and the typical road runs under Wine from what was read back
out of the image, mapped read-only as the CD-ROM drive D:."""
from zeq_release import check_release_files, release, throwaway_certificate, tree_version, verify_signature
from zeq_roads import Road, check_typical_result, make_full_cd, typical_road
from zeq_wine import _bounded, check, log, run_test

VERSION = tree_version()
AUTORUN_INF = (b"[autorun]\r\nopen=autorun\\bin\\setup.exe\r\nicon=autorun\\bin\\setup.exe,0\r\n"
               b"label=ZEQ-Software " + VERSION.encode() + b"\r\n")
IMAGE = f"zeq-cd-{VERSION}.iso"


def image_fields(image):
    """The primary volume descriptor's fields as xorriso reports them."""
    report = _bounded(["xorriso", "-indev", str(image), "-pvd_info"], 60).stdout.decode(errors="replace")
    fields = {}
    for line in report.splitlines():
        name, colon, value = line.partition(":")
        if colon:
            fields.setdefault(name.strip(), value.strip())
    return fields


def body(wine):
    content = make_full_cd(wine, wine.folder / "content")
    pfx, pem = throwaway_certificate(wine.folder / "certificate")
    out = wine.folder / "release"
    status, output = release(content, out, pfx)
    check(status == 0, f"scripts/release failed on the sample CD: {output}")
    check("CD ready" in output, "the check did not pass the sample CD")
    warnings = [line for line in output.splitlines() if "warning:" in line]
    check(warnings == ["release: warning: the signature has no timestamp (ZEQ_SIGN_TIMESTAMP_URL): Windows takes "
                       "it only while the certificate is valid"] and "; no warnings" in output,
          f"the sample CD's release warns of other things than the timestamp: {warnings}")
    check(sorted(p.name for p in out.iterdir()) == sorted(["MANIFEST", "SHA256SUMS", "cd", "readback", "setup.exe", IMAGE]),
          f"the release folder holds {sorted(p.name for p in out.iterdir())}")

    rows = check_release_files(out, VERSION)
    every = "every installation (34)"
    expected = {
        "autorun/bin/setup.exe": ("file", every),
        "autorun/bin/CD_LOGO.bmp": ("bitmap", every),
        # The language window's, which only a new installation of a component opens.
        "autorun/bin/CD_VR64X.bmp": ("bitmap", "; ".join(
            f"new {c} {country} {runtime}" for c in ("pos", "apl")
            for country in ("portugal", "angola", "mocambiq", "guine") for runtime in ("mf", "rm"))),
        "autorun.inf": ("autorun", "Windows, when the CD is put in"),
        "runtimes/zeqexerm.co@": ("archive", "; ".join(
            [f"{u}{c} {country} rm" for c in ("pos", "apl") for country in ("portugal", "angola", "mocambiq", "guine")
             for u in ("new ", "update ")] + ["new run rm"])),
        f"portugal/mf/{VERSION.replace('.', '')}/pos0{VERSION.replace('.', '')}0.doc":
            ("file", "new pos portugal mf; update pos portugal mf"),
    }
    for path, (kind, readers) in expected.items():
        check(rows[path][1:] == (kind, readers), f"MANIFEST gives {rows[path]} for {path}")
    check(not [p for p, row in rows.items() if row[1] == "unread"], "MANIFEST has files nothing reads")
    header = (out / "MANIFEST").read_text(encoding="utf-8").splitlines()[0]
    check(f"ZEQ-Software {VERSION}" in header and "signed with cert.pfx" in header, f"MANIFEST begins {header!r}")

    fields = image_fields(out / IMAGE)
    digits = VERSION.replace(".", "")
    check(fields.get("Volume Id") == f"ZEQ{digits}", f"the image's label is {fields.get('Volume Id')}")
    check(fields.get("Publisher Id") == "ZEQ-SOFTWARE", f"the image's publisher is {fields.get('Publisher Id')}")
    check(fields.get("App Id") == f"ZEQ-SOFTWARE SETUP {VERSION}", f"the image's application is {fields.get('App Id')}")
    check(fields.get("Preparer Id", "").startswith("ZEQ-SOFTWARE SCRIPTS/RELEASE, COMMIT "),
          f"the image's preparer is {fields.get('Preparer Id')}")

    readback = out / "readback"
    signed = readback / "autorun" / "bin" / "setup.exe"
    verify_signature(signed, pem)
    check(signed.read_bytes() != wine.setup_exe.read_bytes(), "setup.exe on the image is the unsigned build")
    check((readback / "autorun.inf").read_bytes() == AUTORUN_INF, "autorun.inf is not as written")
    check(not any(p.stat().st_mode & 0o222 for p in [readback, *readback.rglob("*")]),
          "what was read back out of the image is writable")

    # Unsigned, the same content and setup.exe give the same image, wherever it is made.
    images = []
    for again in ("again", "once more"):
        status, output = release(content, wine.folder / again)
        check(status == 0, f"scripts/release failed without a certificate: {output}")
        check("warning: setup.exe is not signed: this is an UNSIGNED release" in output
              and f"version {VERSION}, label ZEQ{digits}, setup.exe UNSIGNED" in output,
              "the unsigned release does not say so in its output and summary")
        check("setup.exe UNSIGNED" in (wine.folder / again / "MANIFEST").read_text(encoding="utf-8"),
              "the unsigned release's MANIFEST does not say so")
        images.append((wine.folder / again / IMAGE).read_bytes())
    check(images[0] == images[1], "two releases of the same content give different images")

    road = Road(wine)
    typical_road(road, readback)
    files, runtime = check_typical_result(wine, readback)
    log(f"from the image: c:\\usr\\zeq holds {len(files)} files, c:\\zeqexemf {len(runtime)} entries")


if __name__ == "__main__":
    run_test("release_cd", body, timeout=280)
