"""The loader of the built extension modules (Quadrill and Add_strategy_Quadrill,
and the folder of the package's own roulette_lab._exact), with the host
stand-ins that Quadrill imports.

Quadrill and Add_strategy_Quadrill are top-level modules, as the host
imports them: installed, they are imported as they are; in a checkout they
are loaded from the folder of the built modules ($QUADRILL_LIB_DIR, else
build/lib of the checkout), with nothing added to sys.path.

The stand-ins for the host's own modules (roulette_lab/_hosts) belong to
the tool and are never top-level modules of an installation. Quadrill
imports Spinwright, Live_Graph, Percentages and pyautogui by name, so the
tool's own process registers the stand-ins under those names when it runs
(`load`); a process that imports roulette_lab without running the tool gets
none of them.
"""

import importlib
import importlib.machinery
import importlib.util
import os
import sys
from pathlib import Path
from types import SimpleNamespace

from .errors import ToolError

PACKAGE_DIR = Path(__file__).resolve().parent
# A source checkout holds the package beside its CMakeLists.txt.
CHECKOUT = PACKAGE_DIR.parent
HOST_MODULES = ("Spinwright", "Live_Graph", "Percentages", "pyautogui")
STAND_INS = __package__ + "._hosts"


def lib_dir():
    """The folder to load the built modules from, or None for the installed ones."""
    if os.environ.get("QUADRILL_LIB_DIR"):
        return Path(os.environ["QUADRILL_LIB_DIR"])
    if (CHECKOUT / "CMakeLists.txt").is_file():
        return CHECKOUT / "build" / "lib"
    return None


def register_stand_ins():
    """Registers the stand-ins under the host's module names; a name already
    imported in this process keeps its module."""
    for name in HOST_MODULES:
        if name not in sys.modules:
            sys.modules[name] = importlib.import_module(f"{STAND_INS}.{name}")


def _load_built(folder, name):
    """The extension module `name` from `folder`, imported once per process."""
    if name in sys.modules:
        return sys.modules[name]
    finder = importlib.machinery.FileFinder(
        str(folder), (importlib.machinery.ExtensionFileLoader,
                      importlib.machinery.EXTENSION_SUFFIXES))
    found = finder.find_spec(name)
    if found is None:
        raise ImportError(f"no built {name} module there")
    module = importlib.util.module_from_spec(found)
    sys.modules[name] = module
    try:
        found.loader.exec_module(module)
    except BaseException:
        del sys.modules[name]
        raise
    return module


def import_built(name):
    """Quadrill or Add_strategy_Quadrill: installed, or built in a checkout.
    Raises ToolError when it cannot be imported."""
    lib = lib_dir()
    try:
        return importlib.import_module(name) if lib is None else _load_built(lib, name)
    except ImportError as exc:
        if lib is None:
            raise ToolError(f"cannot import {name} ({exc})") from None
        raise ToolError(f"cannot import {name} from {lib} ({exc}); build it with `make build` "
                        "or point QUADRILL_LIB_DIR at the built modules") from None


def load():
    """Namespace of Quadrill, Spinwright, Live_Graph, the simulated table's
    module (`table`) and the folder Quadrill was loaded from (`lib`)."""
    register_stand_ins()
    quadrill = import_built("Quadrill")
    return SimpleNamespace(
        Quadrill=quadrill,
        Spinwright=sys.modules["Spinwright"],
        Live_Graph=sys.modules["Live_Graph"],
        table=importlib.import_module(f"{STAND_INS}.spinwright_table"),
        lib=Path(quadrill.__file__).parent,
    )
