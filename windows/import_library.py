"""Makes the import library for python312.dll that one module links against.

The .def names exactly the interpreter's symbols that the module's objects
import (``__imp_Py...`` as ``nm -u`` lists them); those that the headers
declare as data (PyAPI_DATA) are marked DATA, the rest are functions.
x86_64-w64-mingw32-dlltool turns it into the import library.

    import_library.py --nm NM --dlltool DLLTOOL --headers DIR --output LIB OBJ...
"""
import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

IMPORTED = re.compile(r"^\s*U __imp_(_?Py\w+)$")
DATA = re.compile(r"PyAPI_DATA\((?:[^()]|\([^()]*\))*\)\s*(\w+)")


def imported_symbols(nm, objects):
    out = subprocess.run([nm, "-u", *objects], check=True, capture_output=True, text=True)
    return sorted({m.group(1) for line in out.stdout.splitlines() if (m := IMPORTED.match(line))})


def data_symbols(headers):
    names = set()
    for header in pathlib.Path(headers).rglob("*.h"):
        names.update(DATA.findall(header.read_text(encoding="utf-8", errors="replace")))
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", required=True)
    parser.add_argument("--dlltool", required=True)
    parser.add_argument("--headers", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args()

    symbols = imported_symbols(args.nm, args.objects)
    if not symbols:
        sys.exit("no interpreter symbol is imported by " + " ".join(args.objects))
    data = data_symbols(args.headers)
    lines = ["LIBRARY python312.dll", "EXPORTS"]
    lines += [f"    {name} DATA" if name in data else f"    {name}" for name in symbols]
    definition = pathlib.Path(args.output).with_suffix(".def")
    definition.write_text("\n".join(lines) + "\n", encoding="ascii")
    # dlltool leaves empty ccXXXXXX files in the temporary folder: it gets
    # one of its own, in the build folder, removed after.
    with tempfile.TemporaryDirectory(dir=definition.parent) as scratch:
        env = dict(os.environ, TMPDIR=scratch, TMP=scratch, TEMP=scratch)
        subprocess.run([args.dlltool, "-d", str(definition), "-D", "python312.dll",
                        "-l", args.output],
                       check=True, env=env)


if __name__ == "__main__":
    main()
