#!/usr/bin/env python3
"""An update in place by F2: row 1 of the list (the application of Moçambique with RmCobol in
c:\\zeq\\loja) is installed again at once; the folder dialog starts in that folder, the archives
of that edition and runtime go there, the registry entry is rewritten in place (the files keep
their size and bytes) and the closing message names "Zeq"."""
from zeq_roads import update_road
from zeq_wine import run_test

if __name__ == "__main__":
    run_test("update_f2", lambda wine: update_road(wine, "F2"))
