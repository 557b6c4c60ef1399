"""The type stubs (stubs/*.pyi) against the modules they describe.

The modules' functions are built-ins without signatures, but they bind
arguments like Python functions: called with nothing, a function names every
parameter it misses, in order, and a one-argument function says that it
takes exactly one and no keywords. That is what each stub is held against,
so a parameter renamed, added or dropped on either side fails here; and
every name of a module's namespace must be in its stub, and the other way
round. The rows that declare each function in the C++ source (QD_FUNCTIONS
in engine/functions.h, INST_FUNCTIONS in installer/functions.h) are held
against the module and the stub the same way.
"""

import ast
import inspect
import os
import re
import subprocess
import sys

import pytest

import Quadrill
from conftest import ROOT
from installer_support import inst  # noqa: F401  (a fixture)

STUBS = ROOT / "stubs"
MODULE_DUNDERS = {"__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__"}


def stub_functions(tree):
    """{name: [(positional-only names, other names), one per overload]}."""
    found = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            a = node.args
            found.setdefault(node.name, []).append(
                ([p.arg for p in a.posonlyargs], [p.arg for p in a.args + a.kwonlyargs]
                 + ([a.vararg.arg] if a.vararg else []) + ([a.kwarg.arg] if a.kwarg else [])))
    return found


def stub_attributes(tree):
    """Names the stub gives the module besides its functions: annotated
    names and re-exported imports (`import os as os`); private helpers
    (a leading underscore) are the stub's own."""
    names = set()
    for node in tree.body:
        if isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            names.update(a.asname for a in node.names if a.asname)
    return names


def module_parameters(func):
    """(positional only, names) as the function itself reports them."""
    with pytest.raises(TypeError) as refused:
        func()
    text = str(refused.value)
    if re.search(r"takes exactly one argument \(0 given\)", text):
        with pytest.raises(TypeError, match="takes no keyword arguments"):
            func(x=1)
        return 1, None
    match = re.fullmatch(r"\w+\(\) missing \d+ required positional arguments?: (.*)", text)
    assert match, text
    return 0, re.findall(r"'(\w+)'", match.group(1))


def mismatches(stub_text, module):
    """What differs between one stub and the module, as lines of text."""
    tree = ast.parse(stub_text)
    functions = stub_functions(tree)
    public = {n for n in dir(module) if n not in MODULE_DUNDERS}
    builtins_ = {n for n in public
                 if type(getattr(module, n)).__name__ == "builtin_function_or_method"}
    out = [f"{n}: in the module, not in the stub" for n in sorted(public - set(functions)
                                                                    - stub_attributes(tree))]
    out += [f"{n}: in the stub, not in the module" for n in sorted(set(functions) - builtins_)]
    out += [f"{n}: in the stub, not in the module" for n in sorted(stub_attributes(tree) - public)]
    for name in sorted(set(functions) & builtins_):
        positional_only, names = module_parameters(getattr(module, name))
        for posonly, others in functions[name]:
            if positional_only and (len(posonly), others) != (1, []):
                out.append(f"{name}: takes one argument by position only; the stub says "
                           f"{posonly} / {others}")
            elif not positional_only and (posonly, others) != ([], names):
                out.append(f"{name}: parameters {names}; the stub says {posonly} / {others}")
    return out


ROWS = {"Quadrill": ROOT / "engine" / "functions.h",
        "Add_strategy_Quadrill": ROOT / "installer" / "functions.h"}
ROW = re.compile(r'\bX\((\w+),\s*(?:(one|fast),\s*)?\(((?:\s*"\w+",?)*)\s*\)')


def source_rows(header_text):
    """{name: (kind, [parameter names])} of the rows X(name, [kind,] ("a", ...), doc)
    of a functions.h; a row without a kind is bound like a Python function."""
    text = header_text.replace("\\\n", " ")  # the macro's continued lines
    return {m.group(1): (m.group(2) or "fast", re.findall(r'"(\w+)"', m.group(3)))
            for m in ROW.finditer(text)}


def row_mismatches(rows, stub_text, module):
    """What differs between the rows, the module and the stub, as lines of text."""
    functions = stub_functions(ast.parse(stub_text))
    builtins_ = {n for n in dir(module)
                 if type(getattr(module, n)).__name__ == "builtin_function_or_method"}
    out = [f"{n}: a function of the module without a row" for n in sorted(builtins_ - set(rows))]
    out += [f"{n}: a row, not in the module" for n in sorted(set(rows) - builtins_)]
    for name in sorted(set(rows) & builtins_):
        kind, params = rows[name]
        positional_only, names = module_parameters(getattr(module, name))
        if (kind == "one") != bool(positional_only) or (kind == "fast" and names != params):
            out.append(f"{name}: the row says {kind} {params}; the module {names or 'one'}")
        if kind == "one" and len(params) != 1:
            out.append(f"{name}: a one-argument row names {params}")
        expected = (params, []) if kind == "one" else ([], params)
        # A row names the stub's own parameter names, overload by overload.
        for posonly, others in functions.get(name, []):
            if (posonly, others) != tuple(expected):
                out.append(f"{name}: the row says {params}; the stub {posonly} / {others}")
        doc_signature = getattr(module, name).__text_signature__
        if doc_signature is not None and doc_signature != f"($module, {', '.join(params)})":
            out.append(f"{name}: the row says {params}; the docstring {doc_signature}")
    return out


@pytest.fixture(params=["Quadrill", "Add_strategy_Quadrill"])
def stub_and_module(request, inst):  # inst: the fixture
    module = Quadrill if request.param == "Quadrill" else inst
    return (STUBS / f"{request.param}.pyi").read_text(), module


def test_each_stub_matches_its_module(stub_and_module):
    text, module = stub_and_module
    assert mismatches(text, module) == []


def test_each_modules_rows_match_the_module_and_its_stub(stub_and_module):
    text, module = stub_and_module
    rows = source_rows(ROWS[module.__name__].read_text())
    assert rows
    assert row_mismatches(rows, text, module) == []


def test_the_installers_docstrings_carry_the_rows_parameters(inst):
    rows = source_rows(ROWS["Add_strategy_Quadrill"].read_text())
    for name, (_, params) in rows.items():
        assert list(inspect.signature(getattr(inst, name)).parameters) == params


@pytest.mark.parametrize("module_name, old, new", [
    ("Quadrill", '("level", "base_unit")', '("level", "unit")'),
    ("Quadrill", "X(read_data_from_file, one,", "X(read_data_from_file, fast,"),
    ("Quadrill", 'X(process_pause_mins, one, ("data"), nullptr)', ''),
    ("Add_strategy_Quadrill", '("file_path", "start_markers"),', '("file_path", "markers"),'),
])
def test_a_drifted_row_is_caught(module_name, old, new, inst):
    text = ROWS[module_name].read_text()
    assert old in text
    module = Quadrill if module_name == "Quadrill" else inst
    stub = (STUBS / f"{module_name}.pyi").read_text()
    assert row_mismatches(source_rows(text.replace(old, new, 1)), stub, module) != []


@pytest.mark.parametrize("module_name, old, new", [
    ("Quadrill", "    max_loss: float,\n    username: str,",
     "    loss_limit: float,\n    username: str,"),
    ("Quadrill", "username: str,\n    already_checked: bool,", "username: str,"),
    ("Quadrill", "def nearest_level(bet_amount: float, base_unit: float) -> int: ...\n", ""),
    ("Quadrill", "file_path: str | os.PathLike[str], /", "file_path: str | os.PathLike[str]"),
    ("Quadrill", "level: int, base_unit: int", "level: int, unit: int"),
    ("Add_strategy_Quadrill", "code_to_add: str, target_line: str\n) -> None: ...\ndef "
     "add_code_after_two_lines", "code: str, target_line: str\n) -> None: ...\ndef "
     "add_code_after_two_lines"),
    ("Add_strategy_Quadrill", "base_path: str\n", ""),
])
def test_a_drifted_stub_is_caught(module_name, old, new, inst):
    text = (STUBS / f"{module_name}.pyi").read_text()
    assert old in text
    module = Quadrill if module_name == "Quadrill" else inst
    assert mismatches(text.replace(old, new, 1), module) != []


def test_mypy_strict_accepts_the_stubs_and_host_style_code(tmp_path):
    run = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"),
         str(STUBS / "Quadrill.pyi"), str(STUBS / "Add_strategy_Quadrill.pyi"),
         str(ROOT / "tests" / "support" / "host_typing_example.py")],
        env=dict(os.environ, MYPYPATH=str(STUBS)), cwd=tmp_path,
        capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr


def test_mypy_strict_refuses_calls_the_modules_refuse(tmp_path):
    bad = tmp_path / "bad.py"
    bad.write_text("import Quadrill, Add_strategy_Quadrill\n"
                   "Quadrill.Quadrill_Simulator(1, 100, 50)\n"
                   "Quadrill.read_data_from_file(file_path='x')\n"
                   "level: str = Quadrill.nearest_level(2.2, 0.1)\n"
                   "Add_strategy_Quadrill.add_code_after_line('p', 'x', target='t')\n")
    run = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(tmp_path / "cache"),
         str(bad)], env=dict(os.environ, MYPYPATH=str(STUBS)), cwd=tmp_path,
        capture_output=True, text=True, timeout=300)
    errors = [line for line in run.stdout.splitlines() if ": error:" in line]
    assert [int(line.split(":")[1]) for line in errors] == [2, 3, 4, 5], run.stdout
