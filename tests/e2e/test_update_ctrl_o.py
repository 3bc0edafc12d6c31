#!/usr/bin/env python3
"""An update in place by Ctrl+O after Down: row 2 (the point of sale of Portugal with MfCobol in
c:\\usr\\zeq) is installed again; its "mf" entry is rewritten in place, and the 6.39 entry of that
folder in the "rm" file is blanked; both files keep their size."""
from zeq_roads import update_road
from zeq_wine import run_test

if __name__ == "__main__":
    run_test("update_ctrl_o", lambda wine: update_road(wine, "ctrl+o", down=True))
