#!/usr/bin/env python3
"""The main window PSETUP with its list DIR filled as the versions list fills it: a change of
selection ends the conversation (with the key that moved it, 0 for the mouse) and hands back the
selected row; the selection stays where the user put it between conversations, also on a row
listed twice; the icons end it with their keys; ICON-F2 is hidden and F2 still works."""

import time

from panels_e2e import check, run_panel_test

# The driver's sample rows: the first (listed twice, as row 1 and at its own place), then the
# others. Folder (40), blank, the point-of-sale mark, two blanks, the runtime, the version.
FIRST = "c:\\usr\\zeq".ljust(40) + " X  MfCobol 6.400"
SECOND = "c:\\zeq\\escritório".ljust(40) + "    RmCobol 6.401"
THIRD = "d:\\loja\\caixa1".ljust(40) + " X  MfCobol 6.402"


def body(wine):
    # The window as it waits: the list has the focus, its first row selected.
    run = wine.driver("PSETUP", "--rows", "3", "--conversations", "3")
    xid = run.wait_ready()
    window = wine.panel_window()
    wine.screenshot("PSETUP with three installations")
    lists = [c for c in window.controls if c.class_name.lower() == "listbox"]
    check(len(lists) == 1 and lists[0].text == "DIR", f"the list: {[(c.class_name, c.text) for c in lists]}")
    check(lists[0].items == [FIRST, FIRST, SECOND, THIRD], f"the rows: {lists[0].items}")
    check(wine.focus[1] == lists[0].handle, f"the focus is on {wine.focus}, not on the list")
    shown = [c.text for c in window.controls if c.visible and c.class_name.lower() == "button" and c.text]
    check(shown == ["ICON-A", "ICON-LING", "ICON-PAIS", "Sair [F3]", "OK [Ctrl+O]", "Cancelar [Ctrl+C]"],
          f"the pictures and icons shown: {shown}")
    statics = window.texts("Static")
    check(statics == [" Indique Directório para Actualização:", "Directório", "Pos", "Linguagem", "Versão"],
          f"the static texts: {statics}")

    # Down moves to the copy of the first row: the same text, the next row.
    wine.key(xid, "Down")
    check(run.answer() == ("336", "DIR", FIRST), f"after Down: {run.lines[-1]!r}")
    # The selection stayed on the copy, so Down goes on to the second installation.
    wine.key(xid, "Down")
    check(run.answer() == ("336", "DIR", SECOND), f"after the second Down: {run.lines[-1]!r}")
    # A click on the last row.
    items_top = lists[0].rect[1] + 2
    row_height = 16
    wine.click(lists[0].rect[0] + 60, items_top + 3 * row_height + row_height // 2)
    check(run.answer() == ("0", "DIR", THIRD), f"after a click on the last row: {run.lines[-1]!r}")
    run.finish()

    # The icons and keys that leave the list; F1 is not among PSETUP's exit keys.
    cases = [
        ([("key", "F2")], ("316", "", FIRST)),
        ([("click", "OK [Ctrl+O]")], ("15", "ICON-OK", FIRST)),
        ([("click", "Cancelar [Ctrl+C]")], ("3", "ICON-CAN", FIRST)),
        ([("key", "F1"), ("key", "Up"), ("key", "F3")], ("317", "", FIRST)),
        ([("key", "Tab"), ("key", "Return")], ("13", "ICON-F3", FIRST)),
        ([("key", "alt+F4")], ("-5", "", FIRST)),
    ]
    failures = []
    for actions, expected in cases:
        run = wine.driver("PSETUP", "--rows", "2")
        xid = run.wait_ready()
        window = wine.panel_window()
        for kind, what in actions:
            if kind == "key":
                wine.key(xid, what)
            else:
                wine.click_control(window, what)
            time.sleep(0.2)
        answer = run.answer()
        run.finish()
        if answer != expected:
            failures.append(f"{actions}: {answer} instead of {expected}")
    check(not failures, "; ".join(failures))


if __name__ == "__main__":
    run_panel_test("panels_list", body)
