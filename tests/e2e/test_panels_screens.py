#!/usr/bin/env python3
"""Every panel on screen as a shop owner sees it (a screenshot of each): its title, its fields
with their names and captions, its pictures drawn from the bitmap files beside the toolkit's
configuration (or in the current folder), a missing bitmap shown as a framed box, a bitmap
change redrawn, and the window closed from its frame."""

from panels_e2e import PANELS_FOLDER, check, run_panel_test

# The pictures and icons of each panel, by the text their window carries (the logo has none),
# with the bitmap each shows (PSETUP's ICON-LING after the driver's bitmap change to the row's).
FIELDS = {
    "PSETUP": [("ICON-A", "CD_ACTU.bmp"), ("ICON-LING", "CD_MF.bmp"), ("ICON-PAIS", "CD_POR.bmp"),
               ("Sair [F3]", "PEQSAI3.bmp"), ("OK [Ctrl+O]", "PEQOK.bmp"), ("Cancelar [Ctrl+C]", "PEQCAN.bmp"),
               ("", "CD_LOGO.bmp")],
    "PSETACT": [("ICON-A", "CD_INST.bmp"), ("ICON-POS", "CDOPC_PO.bmp"), ("ICON-APL", "CDOPC_AP.bmp"),
                ("ICON-RUN", "CDOPC_RU.bmp"), ("ICON-SAI", "CD_SAIR.bmp"), ("", "CD_LOGO.bmp")],
    "PSETPAI": [("ICON-A", "CD_INST.bmp"), ("ICON-B", "CDOPC_AP.bmp"), ("ICON-C", "CD_LOCA.bmp"),
                ("ICON-POR", "CD_POR.bmp"), ("ICON-ANG", "CD_ANG.bmp"), ("ICON-MOC", "CD_MOC.bmp"),
                ("ICON-GUI", "CD_GUI.bmp"), ("ICON-SAI", "CD_SAIR.bmp"), ("", "CD_LOGO.bmp")],
    "PSETLNG": [("ICON-A", "CD_INST.bmp"), ("ICON-B", "CDOPC_AP.bmp"), ("ICON-VER", "CD_VR64X.bmp"),
                ("ICON-PAIS", "CD_POR.bmp"), ("ICON-C", "CD_LING.bmp"), ("ICON-MF", "CD_MF.bmp"),
                ("ICON-RM", "CD_RM.bmp"), ("ICON-SAI", "CD_SAIR.bmp"), ("", "CD_LOGO.bmp")],
    "PSETRUN": [("ICON-A", "CD_INST.bmp"), ("ICON-B", "CDOPC_RU.bmp"), ("ICON-C", "CD_LING.bmp"),
                ("ICON-MF", "CD_MF.bmp"), ("ICON-RM", "CD_RM.bmp"), ("ICON-SAI", "CD_SAIR.bmp"),
                ("", "CD_LOGO.bmp")],
}

# A box standing for a missing bitmap is nearly all white.
MISSING_AT_LEAST = 0.93


def show(wine, panel, *arguments, label=None, **where):
    """Opens the panel, takes its screenshot, closes it from its frame; returns the window as
    wintext.exe saw it and the screenshot."""
    run = wine.driver(panel, *arguments, **where)
    xid = run.wait_ready()
    window = wine.panel_window()
    shot = wine.screenshot(label or panel)
    wine.key(xid, "alt+F4")
    answer = run.answer()
    run.finish()
    check(answer[0] == "-5", f"{panel}: Alt+F4 gave {answer}")
    return window, shot


def frame(wine, window, text, bitmap):
    """Where the picture is drawn: centred in its control, below the focus margin; at 96 dpi one
    pixel for each pixel of the bitmap, which is the size of its field."""
    import make_sample_cd
    width, height = make_sample_cd.BITMAP_SIZES[bitmap]
    left, top, right, _ = wine.control(window, text).rect
    left += (right - left - width) // 2
    return (left, top + 4, left + width, top + 4 + height)


def drawn_from(wine, shot, window, text, bitmap, folder=PANELS_FOLDER):
    """Pixels of the field's picture in the screenshot that are not those of the bitmap file."""
    return wine.region_difference(shot, wine.host_path(folder) / bitmap, frame(wine, window, text, bitmap))


def body(wine):
    failures = []
    shots = {}
    for panel, fields in FIELDS.items():
        window, shot = show(wine, panel)
        shots[panel] = (window, shot)
        buttons = [c.text for c in window.controls if c.class_name.lower() == "button" and c.visible]
        if buttons != [text for text, _ in fields]:
            failures.append(f"{panel} shows {buttons}")
            continue
        for text, bitmap in fields:
            differing = drawn_from(wine, shot, window, text, bitmap)
            if differing:
                failures.append(f"{panel} {text or 'logo'}: {differing} pixels are not those of {bitmap}")
    check(not failures, "; ".join(failures))

    # A bitmap the CD lacks is a framed box with its name; the others are still drawn.
    damaged = "C:\\zeq-panels-damaged"
    wine.write_panel_files(wine.host_path(damaged), leave_out=("CDOPC_PO.bmp",))
    window, shot = show(wine, "PSETACT", label="PSETACT without CDOPC_PO.bmp", configuration=damaged + "\\zeqsp2.cfg")
    missing = wine.region_mean(shot, frame(wine, window, "ICON-POS", "CDOPC_PO.bmp"))
    check(missing >= MISSING_AT_LEAST, f"the box for the missing CDOPC_PO.bmp is not a blank box ({missing:.2f})")
    check(drawn_from(wine, shot, window, "ICON-APL", "CDOPC_AP.bmp", damaged) == 0, "CDOPC_AP.bmp was not drawn")

    # Without "sp2cfg" the bitmaps are looked for in the current folder.
    window, shot = show(wine, "PSETRUN", label="PSETRUN from the current folder", configuration=None,
                        cwd=PANELS_FOLDER)
    check(drawn_from(wine, shot, window, "ICON-MF", "CD_MF.bmp") == 0, "CD_MF.bmp was not found in the current folder")

    # The language window as the wizard shows it after Ponto de Venda and Angola: ICON-B and
    # ICON-PAIS redrawn by set field, the rest as before.
    window, shot = show(wine, "PSETLNG", "--bitmap", "7=CDOPC_PO.bmp,1/160", "--bitmap", "5=CD_ANG.bmp,1/124",
                        label="PSETLNG after Ponto de Venda and Angola")
    check(drawn_from(wine, shot, window, "ICON-B", "CDOPC_PO.bmp") == 0, "ICON-B does not show CDOPC_PO.bmp")
    check(drawn_from(wine, shot, window, "ICON-PAIS", "CD_ANG.bmp") == 0, "ICON-PAIS does not show CD_ANG.bmp")
    check(drawn_from(wine, shot, window, "ICON-VER", "CD_VR64X.bmp") == 0, "ICON-VER changed")

    # A blank country: ICON-PAIS shows no picture at all.
    window, shot = show(wine, "PSETLNG", "--bitmap", "5=            ,1/124", label="PSETLNG without a country")
    blank = wine.region_mean(shot, frame(wine, window, "ICON-PAIS", "CD_POR.bmp"))
    check(blank > 0.999, f"a blank bitmap name drew something ({blank:.3f})")


if __name__ == "__main__":
    run_panel_test("panels_screens", body)
