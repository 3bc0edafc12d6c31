"""The installer's components, country editions and runtimes, one row each, as src/ui/choice_tables.h
holds them. The native build prints the table (tools/tables) to build/native/choice_tables.json;
ZEQ_CHOICE_TABLES names another such file. Refuses a file older than the table, so that nothing
reads members the installer no longer has.

    import choice_tables
    for country in choice_tables.load().countries: country.folder, country.letter, ...
"""

import json
import os
from pathlib import Path
from types import SimpleNamespace

REPOSITORY = Path(__file__).resolve().parents[2]
TABLE = REPOSITORY / "src" / "ui" / "choice_tables.h"
PRINTED = REPOSITORY / "build" / "native" / "choice_tables.json"

_loaded = None


def path():
    return Path(os.environ.get("ZEQ_CHOICE_TABLES") or PRINTED)


def load():
    """The tables: .components, .countries, .runtimes (rows with the members of the C++ rows,
    and `letter`, the letter of the row's Alt key) and .size_tags."""
    global _loaded
    if _loaded is None:
        printed = path()
        if not printed.is_file():
            raise SystemExit(f"{printed}: no choice tables; build the native tree (scripts/build) "
                             "or set ZEQ_CHOICE_TABLES")
        if TABLE.is_file() and printed.stat().st_mtime < TABLE.stat().st_mtime:
            raise SystemExit(f"{printed} is older than {TABLE}; build the native tree again")
        tables = json.loads(printed.read_text(encoding="utf-8"))
        _loaded = SimpleNamespace(
            size_tags=SimpleNamespace(**tables["size_tags"]),
            **{name: [SimpleNamespace(**row) for row in tables[name]]
               for name in ("components", "countries", "runtimes")})
    return _loaded


def component(code):
    return next(row for row in load().components if row.code == code)


def country(folder):
    return next(row for row in load().countries if row.folder == folder)


def runtime(code):
    return next(row for row in load().runtimes if row.code == code)
