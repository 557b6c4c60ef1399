"""Shared pieces of the installer tests: paths, a fresh-interpreter runner and
the in-process module (imported once, against an empty bundle folder)."""
import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

from conftest import LIB_DIR

ANCHOR = '<option value="Stellwood">Stellwood</option> '
OPTION = '<option value="Quadrill">Quadrill</option>'
CODE1 = "\n" + " " * 44 + OPTION + "\n"
FUNCTIONS = ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines",
             "delete_blocks_from_html_file", "delete_blocks_from_js_file"]


def native(text):
    """The bytes a rewrite leaves for text given with LF ends: the platform's
    own line ends."""
    return text.replace("\n", os.linesep).encode()


def extension_file():
    found = sorted(Path(LIB_DIR).glob("Add_strategy_Quadrill*"))
    assert found, f"Add_strategy_Quadrill is not built in {LIB_DIR}"
    return found[0]


def python_env(pythonpath=None, env=None):
    full_env = dict(os.environ)
    full_env["PYTHONPATH"] = str(pythonpath if pythonpath is not None else LIB_DIR)
    full_env.update(env or {})
    return full_env


def run_python(code, *, cwd, pythonpath=None, env=None, prefix=()):
    """Runs code in a fresh interpreter; the module's folder goes first on sys.path.
    prefix: a command that runs the interpreter (setpriv and its options)."""
    return subprocess.run([*prefix, sys.executable, "-c", textwrap.dedent(code)], cwd=cwd,
                          env=python_env(pythonpath, env), capture_output=True, text=True,
                          timeout=60)


def without_capabilities(*names):
    """A command prefix under which root lacks the named capabilities (none
    needed when not root), or a skip where there is no setpriv."""
    if not hasattr(os, "geteuid") or os.geteuid() != 0:
        return []
    setpriv = shutil.which("setpriv")
    if not setpriv:
        pytest.skip("running as root without setpriv to drop capabilities")
    return [setpriv, "--bounding-set=" + ",".join("-" + name for name in names)]


def temp_files(folder):
    """Anything a rewrite may have left behind besides the files it was given."""
    return sorted(p.name for p in Path(folder).iterdir() if p.name.endswith(".tmp"))


@pytest.fixture(scope="session")
def inst(tmp_path_factory):
    """The module, imported in this process with an empty bundle folder (its
    registration then just reports the missing page)."""
    if "Add_strategy_Quadrill" in sys.modules:
        return sys.modules["Add_strategy_Quadrill"]
    bundle = tmp_path_factory.mktemp("bundle")
    had = hasattr(sys, "_MEIPASS")
    old = getattr(sys, "_MEIPASS", None)
    sys._MEIPASS = str(bundle)
    try:
        import Add_strategy_Quadrill
    finally:
        if had:
            sys._MEIPASS = old
        else:
            del sys._MEIPASS
    return Add_strategy_Quadrill
