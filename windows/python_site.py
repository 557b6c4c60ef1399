"""sitecustomize of the embeddable CPython under Wine (windows/python-tests.sh
copies it onto the interpreter's path): what every process of it runs first.

- platform's WMI query ends the process under Wine (inside _wmi), so it is
  answered as an interpreter without _wmi would answer: "not supported";
  platform falls back on the environment, as it is written to.
- Wine 8's KERNEL32 has no CopyFile2, which shutil.copy2 calls where
  _winapi has it (the process ends); without the name shutil copies the
  bytes and the metadata itself, as before 3.12.
- python312._pth makes the interpreter isolated: PYTHONPATH is ignored and
  neither the script's folder nor the current one starts the path. The
  suite starts fresh interpreters that count on both, as an installed
  CPython gives them; they are put back here, in the same order.
"""
import _winapi
import os
import platform
import sys


def _no_wmi(*keys):
    raise OSError("not supported")


platform._wmi_query = _no_wmi
if hasattr(_winapi, "CopyFile2"):
    del _winapi.CopyFile2


def _path0(argv):
    """The first entry an installed interpreter would give sys.path."""
    args = argv[1:]
    while args:
        arg = args.pop(0)
        if arg == "-c" or arg.startswith("-c"):
            return ""
        if arg == "-m" or arg.startswith("-m"):
            return os.getcwd()
        if arg in ("-W", "-X"):
            args = args[1:]
        elif not arg.startswith("-") or arg == "-":
            return "" if arg == "-" else os.path.dirname(os.path.abspath(arg))
    return ""


_extra = [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]
_first = _path0(getattr(sys, "orig_argv", sys.argv))
sys.path[:0] = [p for p in [_first, *_extra] if p not in sys.path[:1]]
del _extra, _first
