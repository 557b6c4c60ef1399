"""The built modules and the host stand-ins, found the way the tests find
them: Quadrill from build/lib (or $QUADRILL_LIB_DIR), the stand-ins from
hosts/. Only this tool puts hosts/ on sys.path, and only when it runs, so a
real host's own modules are never shadowed by an import of the package."""

import importlib
import os
import sys
from pathlib import Path
from types import SimpleNamespace

ROOT = Path(__file__).resolve().parent.parent
HOSTS_DIR = ROOT / "hosts"


class ToolError(Exception):
    """A failure the tool reports in one line and a non-zero exit."""


def lib_dir():
    return Path(os.environ.get("QUADRILL_LIB_DIR", ROOT / "build" / "lib"))


def load():
    """Namespace of Quadrill, Spinwright, Live_Graph and spinwright_table."""
    lib = lib_dir()
    for path in (str(lib), str(HOSTS_DIR)):
        if path not in sys.path:
            sys.path.insert(0, path)
    try:
        quadrill = importlib.import_module("Quadrill")
    except ImportError as exc:
        raise ToolError(f"cannot import Quadrill from {lib} ({exc}); build it with "
                        "`make build` or point QUADRILL_LIB_DIR at the built modules") from None
    return SimpleNamespace(
        Quadrill=quadrill,
        Spinwright=importlib.import_module("Spinwright"),
        Live_Graph=importlib.import_module("Live_Graph"),
        table=importlib.import_module("spinwright_table"),
        lib=lib,
    )
