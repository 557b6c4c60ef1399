"""The host-side steps of windows/python-tests.sh, in the Linux interpreter:

    python_setup.py unpack-embed DATA_ZIP DEST     the embeddable's cp312/ into DEST
    python_setup.py unpack-wheels DEST WHEEL...    every wheel's files into DEST
    python_setup.py standins DEST SITECUSTOMIZE    tkinter stand-in, sitecustomize
    python_setup.py pth INTERPRETER FOLDER...      python312._pth naming the folders

The embeddable interpreter builds its path from python312._pth alone (no
PYTHONPATH, no site-packages of its own), so the folders it needs are named
there, one a line, after its standard library.
"""
import pathlib
import shutil
import sys
import zipfile


def unpack_embed(data_zip, dest):
    dest = pathlib.Path(dest)
    with zipfile.ZipFile(data_zip) as archive:
        for info in archive.infolist():
            name = info.filename
            if not name.startswith("cp312/") or info.is_dir():
                continue
            target = dest / name[len("cp312/"):]
            target.parent.mkdir(parents=True, exist_ok=True)
            with archive.open(info) as src, open(target, "wb") as out:
                shutil.copyfileobj(src, out)
    if not (dest / "python.exe").is_file():
        sys.exit(f"{data_zip}: no cp312/python.exe in it")


def unpack_wheels(dest, wheels):
    dest = pathlib.Path(dest)
    dest.mkdir(parents=True, exist_ok=True)
    for wheel in wheels:
        with zipfile.ZipFile(wheel) as archive:
            archive.extractall(dest)


# The host's bundle brings its own tkinter; the embeddable has none, while
# PIL.ImageTk, which the engine imports, needs the name to import.
TKINTER = '"""Stand-in: the embeddable CPython has no tkinter."""\n'


def standins(dest, sitecustomize):
    dest = pathlib.Path(dest)
    (dest / "tkinter").mkdir(parents=True, exist_ok=True)
    (dest / "tkinter" / "__init__.py").write_text(TKINTER, encoding="utf-8")
    shutil.copyfile(sitecustomize, dest / "sitecustomize.py")


def pth(interpreter, folders):
    lines = ["python312.zip", ".", *folders, "import site", ""]
    pathlib.Path(interpreter, "python312._pth").write_text("\n".join(lines), encoding="utf-8")


def main(argv):
    step, args = argv[0], argv[1:]
    if step == "unpack-embed":
        unpack_embed(*args)
    elif step == "unpack-wheels":
        unpack_wheels(args[0], args[1:])
    elif step == "standins":
        standins(*args)
    elif step == "pth":
        pth(args[0], args[1:])
    else:
        sys.exit(f"unknown step {step!r}")


if __name__ == "__main__":
    main(sys.argv[1:])
