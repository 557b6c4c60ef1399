"""The Windows wheel, from what `make windows` built and the checkout:

    make_wheel.py LIB_DIR DIST_DIR

writes DIST_DIR/quadrill-<version>-cp312-cp312-win_amd64.whl holding what
the Linux wheel (pyproject.toml, CMakeLists.txt's install rules) holds, with
the Windows modules: Quadrill and Add_strategy_Quadrill at the top level,
their stubs as the stub-only packages Quadrill-stubs and
Add_strategy_Quadrill-stubs, the tool roulette_lab (its sources, the
stand-ins inside it, not the solver's C++) with its solver
roulette_lab/_exact.cp312-win_amd64.pyd, and the command `roulette-lab`.
The name, version, dependencies and command are read from pyproject.toml.
Every file's time is fixed, so the same inputs make the same bytes.
"""
import base64
import hashlib
import pathlib
import sys
import tomllib
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
TAG = "cp312-cp312-win_amd64"
SUFFIX = ".cp312-win_amd64.pyd"
MODULES = ("Quadrill", "Add_strategy_Quadrill")
STAMP = (2024, 1, 1, 0, 0, 0)


def _tool_files():
    """roulette_lab's files as the Linux wheel takes them (wheel.exclude)."""
    package = ROOT / "roulette_lab"
    for path in sorted(package.rglob("*")):
        rel = path.relative_to(ROOT)
        if (path.is_dir() or "__pycache__" in rel.parts or path.suffix in (".pyc", ".so", ".pyd")
                or rel.parts[:2] == ("roulette_lab", "solver")):
            continue
        yield rel.as_posix(), path.read_bytes()


def _contents(lib):
    for module in MODULES:
        yield module + SUFFIX, (lib / (module + SUFFIX)).read_bytes()
        stubs = ROOT / "stubs"
        yield f"{module}-stubs/__init__.pyi", (stubs / f"{module}.pyi").read_bytes()
        yield f"{module}-stubs/py.typed", (stubs / "py.typed").read_bytes()
    yield from _tool_files()
    yield "roulette_lab/_exact" + SUFFIX, (lib / "roulette_lab" / ("_exact" + SUFFIX)).read_bytes()


def _metadata(project):
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}",
             f"Version: {project['version']}", f"Summary: {project['description']}",
             f"Requires-Python: {project['requires-python']}"]
    lines += [f"Requires-Dist: {dep}" for dep in project.get("dependencies", ())]
    for extra, deps in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {dep}; extra == "{extra}"' for dep in deps]
    readme = (ROOT / project["readme"]).read_text(encoding="utf-8")
    lines += ["Description-Content-Type: text/markdown", "", readme]
    return "\n".join(lines).encode("utf-8")


def _dist_info(project):
    wheel = ("Wheel-Version: 1.0\nGenerator: windows/make_wheel.py\n"
             f"Root-Is-Purelib: false\nTag: {TAG}\n")
    scripts = "".join(f"{name} = {target}\n" for name, target in project["scripts"].items())
    yield "METADATA", _metadata(project)
    yield "WHEEL", wheel.encode()
    yield "entry_points.txt", f"[console_scripts]\n{scripts}".encode()


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def make_wheel(lib, dist):
    project = tomllib.loads((ROOT / "pyproject.toml").read_text(encoding="utf-8"))["project"]
    info = f"{project['name']}-{project['version']}.dist-info"
    files = list(_contents(lib))
    files += [(f"{info}/{name}", data) for name, data in _dist_info(project)]
    record = [_record_line(name, data) for name, data in files] + [f"{info}/RECORD,,"]
    files.append((f"{info}/RECORD", ("\n".join(record) + "\n").encode()))
    dist.mkdir(parents=True, exist_ok=True)
    target = dist / f"{project['name']}-{project['version']}-{TAG}.whl"
    partial = target.with_suffix(".part")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as whl:
        for name, data in files:
            entry = zipfile.ZipInfo(name, STAMP)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            whl.writestr(entry, data)
    partial.replace(target)
    return target


if __name__ == "__main__":
    print(make_wheel(pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])))
