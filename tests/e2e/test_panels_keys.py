#!/usr/bin/env python3
"""Keys and clicks end a conversation of the wizard's panels with the key code and field name
the installer expects: every exit key, a click on a choosable icon, Enter and Space on the icon
that has the focus, the frame's close button and Alt+F4 (-5); keys that are not exit keys and
clicks on display-only icons do nothing; a hidden icon's key still works. And the question box."""

import time

from panels_e2e import check, run_panel_test


def key(*names):
    return lambda wine, xid, window: wine.key(xid, *names)


def click(text):
    return lambda wine, xid, window: wine.click_control(window, text)


def close_button():
    return lambda wine, xid, window: wine.click_close_button(window)


# panel, driver arguments, what the user does, the key code and field name expected.
CASES = [
    ("PSETACT", [], [key("alt+p")], ("281", "")),
    ("PSETACT", [], [click("ICON-POS")], ("281", "ICON-POS")),
    ("PSETACT", [], [click("ICON-SAI")], ("317", "ICON-SAI")),
    ("PSETACT", [], [key("F3")], ("317", "")),
    ("PSETACT", [], [key("alt+F4")], ("-5", "")),
    ("PSETACT", [], [close_button()], ("-5", "")),
    # The first choosable icon has the focus; Tab moves it on, Down as well.
    ("PSETACT", [], [key("Return")], ("13", "ICON-POS")),
    ("PSETACT", [], [key("Tab"), key("Return")], ("13", "ICON-APL")),
    ("PSETACT", [], [key("Down"), key("Down"), key("space")], ("275", "ICON-RUN")),
    # Not PSETACT's exit keys, a plain letter, Alt with another letter: nothing; then Esc.
    ("PSETACT", [], [key("F2"), key("alt+m"), key("p"), key("alt+x"), key("Escape")], ("27", "")),
    # A click on the display-only heading picture does nothing.
    ("PSETACT", [], [click("ICON-A"), key("ctrl+o")], ("15", "")),
    # Hidden for this conversation, its key still ends it.
    ("PSETACT", ["--state", "4=h"], [key("alt+r")], ("275", "")),
    # Display only, yet Alt+M and Alt+G are exit keys of the country window.
    ("PSETPAI", [], [click("ICON-MOC"), key("alt+m")], ("306", "")),
    ("PSETPAI", [], [key("alt+g")], ("290", "")),
    ("PSETPAI", [], [click("ICON-ANG")], ("286", "ICON-ANG")),
    ("PSETPAI", [], [key("F1")], ("315", "")),
    # Alt+A ends the language window although none of its icons carries it.
    ("PSETLNG", [], [key("alt+a")], ("286", "")),
    ("PSETLNG", [], [click("ICON-RM")], ("275", "ICON-RM")),
    ("PSETRUN", [], [key("ctrl+c")], ("3", "")),
    ("PSETRUN", [], [key("alt+m")], ("306", "")),
    ("PSETRUN", [], [key("F2"), key("alt+p"), key("F3")], ("317", "")),
]


def body(wine):
    failures = []
    for panel, arguments, actions, expected in CASES:
        run = wine.driver(panel, *arguments)
        xid = run.wait_ready()
        window = wine.panel_window()
        if "--state" in arguments:
            shown = [c for c in window.controls if c.text == "ICON-RUN" and c.visible]
            check(not shown, "ICON-RUN in state \"h\" is shown")
        for action in actions:
            action(wine, xid, window)
            time.sleep(0.2)
        code, name, _ = run.answer()
        run.finish()
        if (code, name) != expected:
            failures.append(f"{panel} {arguments}: {(code, name)} instead of {expected}")
    check(not failures, "; ".join(failures))

    # The cancel question: Yes is the default; N answers No.
    for keys, reply in ((["Return"], "y"), (["n"], "n")):
        run = wine.driver("--message", "cancel")
        check(run.next_line() == "ready", "the message box did not start")
        xid = wine.wait_window("Cancelamento da Instalação", process=run.process)
        time.sleep(0.5)
        if reply == "y":
            wine.screenshot("cancel question")
        wine.key(xid, *keys)
        line = run.next_line()
        run.finish()
        check(line == f"reply {reply} result 0", f"{keys} gave {line!r}")


if __name__ == "__main__":
    run_panel_test("panels_keys", body)
