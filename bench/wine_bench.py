"""What the benchmarks under Wine (install_under_wine.py, update_under_wine.py) share: the options
of the enlarged sample CD and of the runs, the output folder, and the end-to-end tests' harness
(tests/e2e) on the import path."""

import argparse
import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
TOP = HERE.parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(TOP / "tests" / "e2e"))

MB = 1000 * 1000


def parse_arguments(description, runs, runs_help, out, more=None):
    """The command line: --total-mb, --runs (default `runs`), the options `more(parser)` adds,
    and --out (default build/`out`), which the harness writes its sessions below."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--total-mb", type=float, default=200, help="MB of the eight component archives together")
    parser.add_argument("--runs", type=int, default=runs, help=runs_help)
    if more:
        more(parser)
    parser.add_argument("--out", default=str(TOP / "build" / out))
    arguments = parser.parse_args()
    os.environ.setdefault("ZEQ_E2E_OUT", str(Path(arguments.out).resolve()))
    return arguments
