#!/usr/bin/env python3
"""What scripts/release refuses, and that a refused run leaves nothing that looks like a release.

- Settings, each refused before the content is checked: an output folder that is not empty, volume
  labels too long or with other characters, a certificate whose password is wrong, no certificate
  where a signed release is asked for.
- A table of broken contents in one copy of the sample CD, each fault with its message in the
  maker's words under the installations that need the file: files removed, an archive damaged, a
  bitmap twice under names that differ only in letter case, edition folders of another version
  (one beside the right one, one in its place). The run is signed, and still leaves no signed
  setup.exe, no cd/ and no image.
- Files nothing reads (Thumbs.db, desktop.ini, a .git folder): warned of and listed in MANIFEST,
  refused with --strict; a content that cannot fit the CD chosen, refused before it is copied.
Needs no Wine (the sample CD's parts come from the Windows build); runs as the Wine user, as a
maker who is not root."""
from zeq_release import SIGN_PASSWORD, release, run_release_test, sample_cd, throwaway_certificate
from zeq_wine import check

import choice_tables  # noqa: E402  (put on the path by zeq_roads)


def rm_roads():
    """Every road of the runtime rm, for each component with an edition and each country the
    installer offers."""
    tables = choice_tables.load()
    return [f"{update}{component.code} {country.folder} rm" for component in tables.components
            if component.has_edition for country in tables.countries for update in ("", "update ")] + ["run rm"]


DAMAGED = r"angola\rm\640\fac06401.c2@"
REMOVED = ["autorun/bin/PEQOK.bmp", "utils/unzip.exe", "portugal/mf/640/pos06400.doc", "runtimes/zeqexerm.co@"]
PORTUGAL_MF = ("pos portugal mf", "update pos portugal mf", "apl portugal mf", "update apl portugal mf")
GUINE_RM = ("pos guine rm", "update pos guine rm", "apl guine rm", "update apl guine rm")

# The broken contents: the installations whose header the line stands under, and the line.
# "rm roads" stands for every road of the runtime rm, made from the tables when the test runs.
EXPECTED = [
    ("every road", "missing  autorun\\bin\\PEQOK.bmp: a picture the installer's windows show; put it into the "
                   "content folder as autorun/bin/PEQOK.bmp (letter case aside)"),
    ("every road", "refused  autorun\\bin\\CD_LOGO.bmp: ambiguous: CD_LOGO.bmp and cd_logo.bmp differ only in "
                   "letter case, and Windows, which takes them for one name, could open either; keep one of them"),
    ("every road", "missing  utils\\unzip.exe: a file the installer reads; put it into the content folder as "
                   "utils/unzip.exe (letter case aside)"),
    (("pos portugal mf", "update pos portugal mf"),
     "missing  portugal\\mf\\640\\pos06400.doc: a file the installer reads; put it into the content folder as "
     "portugal/mf/640/pos06400.doc (letter case aside)"),
    (PORTUGAL_MF, "refused  portugal\\mf\\630: an edition folder of version 6.30, but this setup.exe installs "
                  "version 6.40 from portugal\\mf\\640; put the edition of 6.40 there instead, or build setup.exe "
                  "of the content's version (project VERSION in CMakeLists.txt)"),
    (("pos angola rm", "update pos angola rm"),
     f"refused  {DAMAGED}: an archive the installer extracts: damaged archive: the compressed data of entry "
     "programas/fac06401.c2@.txt cannot be decompressed; put a sound copy in its place (make the archive again, "
     "or copy it again from where it was made)"),
    (GUINE_RM, "refused  guine\\rm\\650: an edition folder of version 6.50, but this setup.exe installs version "
               "6.40 from guine\\rm\\640; put the edition of 6.40 there instead, or build setup.exe of the "
               "content's version (project VERSION in CMakeLists.txt)"),
    (GUINE_RM, "missing  guine\\rm\\640\\: the edition folder of version 6.40 with the 13 files these "
               "installations read; put the edition into the content folder as guine/rm/640/"),
    ("rm roads", "missing  runtimes\\zeqexerm.co@: an archive the installer extracts; put it into the "
                      "content folder as runtimes/zeqexerm.co@ (letter case aside)"),
]


def report_groups(output):
    """The report's groups: the installations of each header (or "every road") and its lines."""
    groups, header = {}, None
    for line in output.splitlines():
        if line.startswith("      ") and header is not None:
            continued = header + " " + line.strip().rstrip(":")
            groups[continued] = groups.pop(header)
            header = continued
        elif line.startswith("  ") and header is not None:
            groups[header].append(line.strip())
        elif line.startswith("needed by "):
            header = line.rstrip(":")
            groups[header] = []
        else:
            header = None
    parsed = {}
    for header, entries in groups.items():
        if header.startswith("needed by every installation"):
            roads = "every road"
        else:
            roads = tuple(r.strip() for r in header[len("needed by "):].replace(",", " ,").split(" ,"))
        parsed[roads] = entries
    return parsed


def refused(output, out, status, what, before_check=False):
    check(status == 1, f"{what}: scripts/release ended with {status}, not 1")
    check("release: refused: " in output, f"{what}: the release does not say it is refused")
    left = sorted(p.name for p in out.iterdir() if p.name != "earlier") if out.exists() else []
    check(not left, f"{what}: the refused release left {left}")
    if before_check:
        check("CD content" not in output, f"{what}: refused only after the content check")


def check_settings(folder, content, pfx):
    # The output folder: an earlier release is never written over.
    out = folder / "settings"
    out.mkdir()
    (out / "earlier").write_bytes(b"an earlier release")
    status, output = release(content, out)
    refused(output, out, status, "a folder that is not empty", before_check=True)
    check("is not empty: a release is written into an empty or new folder" in output, output)
    check((out / "earlier").read_bytes() == b"an earlier release", "the earlier file was touched")

    fresh = folder / "settings-new"
    cases = [
        ("a label of 17 characters", {"ZEQ_CD_LABEL": "ZEQ_SOFTWARE_6_40"}, (), None, "ZEQ_CD_LABEL 'ZEQ_SOFTWARE_6_40': a volume label is 1 to 16"),
        ("a label with a hyphen", {"ZEQ_CD_LABEL": "ZEQ-640"}, (), None, "of the characters A-Z, 0-9 and _"),
        ("a label in lower case", {"ZEQ_CD_LABEL": "zeq640"}, (), None, "of the characters A-Z, 0-9 and _"),
        ("a wrong password", {"ZEQ_SIGN_PASSWORD": "not " + SIGN_PASSWORD}, (), pfx,
         "does not open with the password given"),
        ("a password file that is not there", {"ZEQ_SIGN_PASSWORD_FILE": str(folder / "none")}, (), pfx,
         "ZEQ_SIGN_PASSWORD_FILE"),
        ("a signature asked for, no certificate", {}, ("--require-signature",), None,
         "--require-signature, and no certificate is given"),
    ]
    for what, environment, options, certificate, message in cases:
        status, output = release(content, fresh, certificate, options, **environment)
        refused(output, fresh, status, what, before_check=True)
        check(message in output, f"{what}: the refusal does not say {message!r}: {output}")
        check(SIGN_PASSWORD not in output, f"{what}: the output shows the password")


def check_broken(folder, pfx):
    content = sample_cd(folder / "broken", "--damage", DAMAGED)
    for name in REMOVED:
        (content / name).unlink()
    (content / "autorun" / "bin" / "cd_logo.bmp").write_bytes(b"another picture")
    (content / "portugal" / "mf" / "630").mkdir()
    (content / "portugal" / "mf" / "630" / "ZEQROT.TXT").write_bytes(b"6.30\r\n")
    (content / "guine" / "rm" / "640").rename(content / "guine" / "rm" / "650")

    out = folder / "broken-release"
    status, output = release(content, out, pfx)
    refused(output, out, status, "the broken content")
    check(not out.exists(), "the refused release left its output folder")
    groups = report_groups(output)
    wanted = {}
    for roads, line in EXPECTED:
        wanted.setdefault(tuple(rm_roads()) if roads == "rm roads" else roads, []).append(line)
    for roads, lines in wanted.items():
        check(groups.get(roads) == lines, f"the report gives {groups.get(roads)} for {roads}; all of it: {groups}")
    check(len(groups) == len(wanted), f"the report has other groups: {sorted(set(groups) - set(wanted))}")
    check("CD not ready: 5 missing, 4 refused, on 34 of 34 installations." in output, "the total is not as expected")
    check("no release written (no image)" in output, "the release does not say that it wrote none")


def check_unread_and_size(folder):
    content = sample_cd(folder / "extra")
    (content / "Thumbs.db").write_bytes(b"thumbnails")
    (content / "autorun" / "bin" / "desktop.ini").write_bytes(b"[.ShellClassInfo]\r\n")
    (content / ".git" / "objects").mkdir(parents=True)
    (content / ".git" / "HEAD").write_bytes(b"ref: refs/heads/main\n")
    (content / ".git" / "objects" / "pack").write_bytes(b"objects")
    unread = [".git/ (2 files)", "Thumbs.db", "autorun/bin/desktop.ini"]

    out = folder / "strict"
    status, output = release(content, out, options=("--strict",))
    refused(output, out, status, "files nothing reads, --strict")
    for what in unread:
        check(f"release: warning: nothing reads {what}: no installation opens it" in output,
              f"--strict: {what} is not named: {output}")
    check("--strict, and 3 warning(s)" in output, "--strict does not say why it refuses")

    out = folder / "warned"
    status, output = release(content, out)
    check(status == 0, f"without --strict the release with files nothing reads failed: {output}")
    for what in unread:
        check(f"release: warning: nothing reads {what}" in output, f"{what} is not warned of")
    check("3 warning(s), 4 file(s) nothing reads" in output, "the summary does not count the warnings")
    rows = [line.split("\t") for line in (out / "MANIFEST").read_text(encoding="utf-8").splitlines()
            if not line.startswith("#")]
    check(sorted(r[0] for r in rows if r[2:] == ["unread", "nothing"]) ==
          [".git/HEAD", ".git/objects/pack", "Thumbs.db", "autorun/bin/desktop.ini"],
          "MANIFEST does not list what nothing reads")

    # 700 MB in one file nothing reads, sparse: more than a 650 MB CD holds, refused before a copy.
    with open(content / "big.dat", "wb") as big:
        big.truncate(700 * 1000 * 1000)
    out = folder / "too-big"
    status, output = release(content, out, options=("--cd-size", "650"))
    refused(output, out, status, "a content larger than the CD", before_check=True)
    check("release: refused: the content takes " in output and "more than a 650 MB CD holds (681984000 bytes)" in output
          and "or press a 700 MB CD (--cd-size 700)" in output, f"the size refusal is not as expected: {output}")


def body(folder):
    pfx, _ = throwaway_certificate(folder / "certificate")
    content = sample_cd(folder / "content", "--minimal")
    check_settings(folder, content, pfx)
    check_broken(folder, pfx)
    check_unread_and_size(folder)


if __name__ == "__main__":
    run_release_test("release_refused", body)
