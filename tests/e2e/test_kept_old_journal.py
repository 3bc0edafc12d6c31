#!/usr/bin/env python3
"""The journal of the release before, c:\\zeqinst.jnl, at the root of C: where any user can write
a file: here one written in that release's own format, naming bytes for a new library of the
system folder and an existing file of the shop's as made by the installation. The installer
never acts on it: it says so before its first window ("Foi encontrado c:\\zeqinst.jnl, …: não foi
usado. …"), then its first window follows and F3 ends the run; no library is written into the
system folder, the shop's file and the old journal are as they were. With c:\\zeqinst.jnl a
folder instead (one mkdir by any user), nothing is said and the typical road installs as
usual."""
import binascii
import struct

from zeq_kept import JOURNAL, RECOVERY_TITLE
from zeq_roads import Road, check_typical_result, host_file, make_full_cd, message_text, typical_road
from zeq_wine import check, run_test

OLD_JOURNAL = r"c:\zeqinst.jnl"
PLANTED = r"C:\windows\system32\zeqplant.dll"
SHOPS = r"c:\vitima.txt"
TEXT = ("Foi encontrado c:\\zeqinst.jnl, o registo de uma versão anterior do instalador, num local onde qualquer "
        "utilizador pode escrever: não foi usado. Pode apagá-lo.")


def old_record(kind, name, existed=b"0", other=b""):
    """A record as the release before wrote it: its length, its bytes, their CRC-32."""
    payload = kind + b"r" + name.encode("cp1252") + b"\0" + existed + b"\0" + other
    return struct.pack("<I", len(payload)) + payload + struct.pack("<I", binascii.crc32(payload))


def body(wine):
    cd = make_full_cd(wine)
    shops = host_file(wine, SHOPS)
    shops.write_bytes(b"the shop's own file\r\n")
    forged = (old_record(b"H", "ZEQINST 1", b"1") + old_record(b"R", PLANTED, b"1", b"MZ planted") +
              old_record(b"N", SHOPS))
    host_file(wine, OLD_JOURNAL).write_bytes(forged)

    road = Road(wine)
    road.wine.map_drive("d", cd)
    road.start_in(cd / "autorun" / "bin", first_title=RECOVERY_TITLE)
    box = road.wait_titled(RECOVERY_TITLE, shot="old journal")
    check(message_text(box) == TEXT, f"the message says {message_text(box)!r}")
    road.key(box, "Return")
    window = road.wait_panel("PSETACT")
    road.key(window, "F3")
    road.wait_end(60)
    check(not host_file(wine, PLANTED).exists(), f"{PLANTED} was written")
    check(shops.read_bytes() == b"the shop's own file\r\n", f"{SHOPS} changed")
    check(host_file(wine, OLD_JOURNAL).read_bytes() == forged, "the old journal changed")
    check(not host_file(wine, JOURNAL).exists(), "a journal was left in the installer's folder")

    host_file(wine, OLD_JOURNAL).unlink()
    host_file(wine, OLD_JOURNAL).mkdir()
    typical_road(Road(wine), cd)
    check_typical_result(wine, cd)
    check(host_file(wine, OLD_JOURNAL).is_dir(), "the folder c:\\zeqinst.jnl is gone")


if __name__ == "__main__":
    run_test("kept_old_journal", body, timeout=240)
