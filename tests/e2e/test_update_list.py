#!/usr/bin/env python3
"""With registry files of earlier installations in the prefix, the main window lists them as the
rows of DIR (row 1, the highest version, first and again at its own place; the 6.39 entry left
out), the pictures of the runtime and the country follow the selected row (Down changes them,
Up brings them back), and F3 ends the run with nothing installed and the files untouched."""
from zeq_roads import (SEEDED_MF, SEEDED_RM, TYPICAL_FOLDER, control_named, host_file, region_pixels, registry_file,
                       select_row, start_with_earlier_installations)
from zeq_wine import check, run_test


def pictures(road, window, label):
    """The screen's pixels of ICON-LING and ICON-PAIS."""
    screen = road.screenshot(label, window)
    return tuple(region_pixels(screen, control_named(window, name).rect) for name in ("ICON-LING", "ICON-PAIS"))


def body(wine):
    _, road, window, selected = start_with_earlier_installations(wine)
    check(selected == 0, f"row {selected} is selected at first, expected row 1 (index 0)")
    # wintext.exe lists visible controls only.
    check("Outras Versões [F2]" not in window.texts("Button"), "ICON-F2 is shown while the list is up")

    first = pictures(road, window, "row 1 rm mocambique")
    window = select_row(road, window, "Down", 1, timeout=30)
    second = pictures(road, window, "row 2 mf portugal")
    check(first[0] != second[0], "the runtime picture stayed the same from an RmCobol row to an MfCobol row")
    check(first[1] != second[1], "the country picture stayed the same from Moçambique to Portugal")
    window = select_row(road, window, "Up", 0, timeout=30)
    again = pictures(road, window, "row 1 again")
    check(again == first, "back on row 1, the pictures are not those of row 1")

    road.key(window, "F3")
    road.wait_end(60)
    check(registry_file(wine, "mf") == b"".join(SEEDED_MF), "F3 changed the mf registry file")
    check(registry_file(wine, "rm") == b"".join(SEEDED_RM), "F3 changed the rm registry file")
    left = sorted(p.name for p in host_file(wine, r"c:\zeqexemf").iterdir())
    check(left == ["zeqinst.dir"], f"F3 left more in c:\\zeqexemf: {left}")
    check(not host_file(wine, TYPICAL_FOLDER).exists(), "F3 made c:\\usr\\zeq")


if __name__ == "__main__":
    run_test("update_list", body)
