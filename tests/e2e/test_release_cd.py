#!/usr/bin/env python3
"""The release CD of the sample CD's content: scripts/release with a throwaway certificate
checks every road, signs setup.exe and writes the image; the signature verifies, the image reads
back as the content, two unsigned releases give the same image, and the typical road runs under Wine from what was read back out of the
image, mapped read-only as the CD-ROM drive D:."""
from zeq_release import release, throwaway_certificate, verify_signature
from zeq_roads import Road, check_typical_result, make_full_cd, typical_road
from zeq_wine import check, log, run_test

AUTORUN_INF = (b"[autorun]\r\nopen=autorun\\bin\\setup.exe\r\nicon=autorun\\bin\\setup.exe,0\r\n"
               b"label=ZEQ-Software 6.40\r\n")


def body(wine):
    content = make_full_cd(wine, wine.folder / "content")
    pfx, pem = throwaway_certificate(wine.folder / "certificate")
    out = wine.folder / "release"
    status, output = release(content, out, pfx)
    check(status == 0, f"scripts/release failed on the sample CD: {output}")
    check("CD ready" in output, "the check did not pass the sample CD")
    check((out / "zeq-cd.iso").is_file(), "no image written")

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
        images.append((wine.folder / again / "zeq-cd.iso").read_bytes())
    check(images[0] == images[1], "two releases of the same content give different images")

    road = Road(wine)
    typical_road(road, readback)
    files, runtime = check_typical_result(wine, readback)
    log(f"from the image: c:\\usr\\zeq holds {len(files)} files, c:\\zeqexemf {len(runtime)} entries")


if __name__ == "__main__":
    run_test("release_cd", body, timeout=280)
