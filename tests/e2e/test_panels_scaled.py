#!/usr/bin/env python3
"""The panels at 144 dpi (150 %): every grid unit is one and a half pixels, so the window, its
fields and its fonts keep their proportions, and the bitmaps are drawn smoothly at the larger
size. Screenshots of PSETUP and of the wizard's first window."""

from panels_e2e import PanelSession, check, run_panel_test


class ScaledSession(PanelSession):
    xvfb_screen = "1600x1200x24"
    dpi = 144


def width(rect):
    return rect[2] - rect[0]


def height(rect):
    return rect[3] - rect[1]


def body(wine):
    run = wine.driver("PSETUP", "--rows", "3")
    xid = run.wait_ready()
    window = wine.panel_window()
    wine.screenshot("PSETUP at 144 dpi")
    logo = wine.control(window, "").rect
    # 680 x 134 units and 4 units of focus margin on each side.
    check((width(logo), height(logo)) == (1032, 213), f"the logo is {logo} at 144 dpi")
    dir_list = wine.control(window, "DIR")
    check((width(dir_list.rect), height(dir_list.rect)) == (735, 120), f"DIR is {dir_list.rect} at 144 dpi")
    heading = wine.control(window, " Indique Directório para Actualização:").rect
    check(height(heading) >= 30, f"the heading's font did not grow: {heading}")
    icon = wine.control(window, "OK [Ctrl+O]").rect
    check(width(icon) == 75, f"ICON-OK is {icon} at 144 dpi")
    # The list's rows still line up under the column titles: "Pos" above the point-of-sale mark,
    # which is the 42nd character of a row.
    pos = wine.control(window, "Pos").rect
    character = 12  # the list font's 8 units
    mark = dir_list.rect[0] + 2 + 41.5 * character
    check(pos[0] - 6 <= mark <= pos[0] + 30, f"the column 'Pos' at {pos} is not above the mark at {mark:.0f}")
    wine.key(xid, "alt+F4")
    check(run.answer()[0] == "-5", "PSETUP did not close")
    run.finish()

    run = wine.driver("PSETACT")
    xid = run.wait_ready()
    window = wine.panel_window()
    wine.screenshot("PSETACT at 144 dpi")
    picture = wine.control(window, "ICON-POS").rect
    check((width(picture), height(picture)) == (252, 72), f"ICON-POS is {picture} at 144 dpi")
    wine.click_control(window, "ICON-POS")
    check(run.answer()[:2] == ("281", "ICON-POS"), f"a click on ICON-POS at 144 dpi gave {run.lines[-1]!r}")
    run.finish()


if __name__ == "__main__":
    run_panel_test("panels_scaled", body, session_class=ScaledSession)
