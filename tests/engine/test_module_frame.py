"""Load sequence, namespace, argument binding and name look-up at call time."""
import inspect
import os
import random
import shutil
import subprocess
import sys
import textwrap

import pytest

import Quadrill
from conftest import HOSTS_DIR, LIB_DIR

IMPORTS = ["Spinwright", "time", "datetime", "os", "Percentages", "Image", "ImageTk",
           "iio", "json", "random", "math", "pyautogui", "Live_Graph", "threading"]
FUNCTIONS = ["read_data_from_file", "process_pause_mins", "bet_amount_per_level",
             "nearest_level", "Quadrill_Strategy", "Quadrill_Simulator",
             "Quadrill_Percentage", "Quadrill_Optimal_Base_Unit"]

SIGNATURES = {
    "bet_amount_per_level": ["level", "base_unit"],
    "nearest_level": ["bet_amount", "base_unit"],
    "Quadrill_Strategy": ["casino", "table", "currency", "base_unit", "initial_balance",
                          "goal", "max_loss", "number", "to_addr", "version", "liveStats"],
    "Quadrill_Simulator": ["base_unit", "initial_balance", "goal", "max_loss"],
    "Quadrill_Percentage": ["base_unit", "initial_balance", "goal", "max_loss", "username",
                            "already_checked"],
    "Quadrill_Optimal_Base_Unit": ["casino", "table", "currency", "initial_balance", "goal",
                                   "max_loss", "username"],
}


def python_twin(name):
    """An ordinary Python function with the same parameters, for its messages."""
    params = SIGNATURES[name]
    ns = {}
    exec(f"def {name}({', '.join(params)}): pass", ns)
    return ns[name]


def test_namespace_holds_the_imports_then_the_functions_in_order():
    # A fresh interpreter: other tests rebind names in this process's module.
    script = textwrap.dedent(f"""
        import sys
        sys.path[:0] = [{str(HOSTS_DIR)!r}, {str(LIB_DIR)!r}]
        import Quadrill
        print(list(vars(Quadrill)))
    """)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    names = eval(out.stdout)
    assert [n for n in names if not (n.startswith("__") and n.endswith("__"))] == \
        IMPORTS + FUNCTIONS
    assert set(n for n in names if n.startswith("__")) <= {
        "__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__"}


def test_imported_names_are_what_they_say():
    import datetime, imageio.v3, json, math, threading, time
    import PIL.Image, PIL.ImageTk
    import Live_Graph, Percentages, Spinwright, pyautogui
    assert Quadrill.datetime is datetime.datetime
    assert Quadrill.Image is PIL.Image and Quadrill.ImageTk is PIL.ImageTk
    assert Quadrill.iio is imageio.v3
    # By the name imported: the stand-ins are registered under the host's
    # names from the tool's package, so their own __name__ is longer.
    for name, mod in (("time", time), ("os", os), ("json", json), ("random", random),
                      ("math", math), ("threading", threading), ("Spinwright", Spinwright),
                      ("Percentages", Percentages), ("pyautogui", pyautogui),
                      ("Live_Graph", Live_Graph)):
        assert getattr(Quadrill, name) is mod


@pytest.mark.parametrize("name", FUNCTIONS)
def test_functions_are_plain_builtins_without_docstrings(name):
    fn = getattr(Quadrill, name)
    assert inspect.isbuiltin(fn)
    assert fn.__doc__ is None
    assert fn.__module__ == "Quadrill"
    assert fn.__self__ is Quadrill


def test_importing_again_gives_the_same_module():
    import importlib
    assert importlib.import_module("Quadrill") is Quadrill


@pytest.mark.parametrize("name", FUNCTIONS[:2])
@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "Quadrill.{}() takes exactly one argument (0 given)"),
    (("a", "b"), {}, "Quadrill.{}() takes exactly one argument (2 given)"),
    ((), {"file_path": "x"}, "Quadrill.{}() takes no keyword arguments"),
    (("x",), {"data": 1}, "Quadrill.{}() takes no keyword arguments"),
])
def test_one_argument_functions_take_it_by_position_only(name, args, kwargs, message):
    # The interpreter's own wording for a one-argument built-in of a module.
    with pytest.raises(TypeError) as err:
        getattr(Quadrill, name)(*args, **kwargs)
    assert str(err.value) == message.format(name)


def binding_cases():
    for name, params in SIGNATURES.items():
        n = len(params)
        yield name, tuple(range(n - 1)), {}                    # one missing
        yield name, (), {}                                     # all missing
        yield name, tuple(range(n - 3)), {}                    # three missing
        yield name, tuple(range(n + 1)), {}                    # one too many
        yield name, tuple(range(n)), {"spare": 1}              # unexpected keyword
        yield name, (0,), {params[0]: 0}                       # given twice
        yield name, tuple(range(n + 1)), {params[0]: 0}        # twice beats surplus
        yield name, (), {params[-1]: 0, "spare": 1}            # unexpected beats missing


@pytest.mark.parametrize("name, args, kwargs", list(binding_cases()))
def test_argument_errors_match_an_ordinary_python_function(name, args, kwargs):
    with pytest.raises(TypeError) as expected:
        python_twin(name)(*args, **kwargs)
    with pytest.raises(TypeError) as got:
        getattr(Quadrill, name)(*args, **kwargs)
    assert str(got.value) == str(expected.value)


def test_arguments_bind_by_position_or_by_name(monkeypatch):
    assert Quadrill.bet_amount_per_level(level=3, base_unit=1) == 8
    assert Quadrill.bet_amount_per_level(3, base_unit=1) == 8
    seen = []
    monkeypatch.setattr(Quadrill, "bet_amount_per_level",
                        lambda level, base_unit: seen.append((level, base_unit)) or 4)
    Quadrill.nearest_level(4, 1)
    Quadrill.nearest_level(base_unit=1, bet_amount=4)
    assert seen[:4] == seen[4:]


def test_argument_errors_come_before_any_work(capsys):
    state = random.getstate()
    import Spinwright
    Spinwright.reset()
    with pytest.raises(TypeError):
        Quadrill.Quadrill_Simulator(1, 100, 50)
    with pytest.raises(TypeError):
        Quadrill.Quadrill_Percentage(1, 100, 50, 100, "u")
    with pytest.raises(TypeError):
        Quadrill.Quadrill_Optimal_Base_Unit("c", "t", "USD", 100, 10, 50)
    with pytest.raises(TypeError):
        Quadrill.Quadrill_Strategy("c", "t", "USD", 1, 100, 10, 50, [0, 0, "x"], "a", 1)
    assert random.getstate() == state
    assert Spinwright.calls == []
    assert capsys.readouterr().out == ""


def test_names_are_looked_up_in_the_namespace_at_call_time(monkeypatch, tmp_path):
    path = tmp_path / "form_data.txt"
    path.write_text('{"pause": 1}')

    class FakeJson:
        @staticmethod
        def load(f):
            return {"loaded by": "substitute"}

    monkeypatch.setattr(Quadrill, "json", FakeJson)
    assert Quadrill.read_data_from_file(str(path)) == {"loaded by": "substitute"}
    monkeypatch.undo()
    assert Quadrill.read_data_from_file(str(path)) == {"pause": 1}


def test_an_unbound_name_falls_back_to_builtins_then_raises_name_error(monkeypatch):
    monkeypatch.delattr(Quadrill, "bet_amount_per_level")
    with pytest.raises(NameError, match="name 'bet_amount_per_level' is not defined"):
        Quadrill.nearest_level(4, 1)
    import builtins
    monkeypatch.setattr(builtins, "bet_amount_per_level", lambda level, bu: 4, raising=False)
    assert Quadrill.nearest_level(4, 1) == 1


def run_import(tmp_path, prelude):
    """Imports Quadrill in a fresh interpreter; returns its stdout."""
    script = textwrap.dedent(f"""
        import sys
        sys.path[:0] = [{str(tmp_path)!r}, {str(LIB_DIR)!r}]
        {prelude}
        try:
            import Quadrill
        except BaseException as e:
            print(type(e).__name__, e)
        print("in sys.modules:", "Quadrill" in sys.modules)
    """)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    return out.stdout


@pytest.fixture
def hosts_without(tmp_path):
    def make(missing):
        for f in HOSTS_DIR.glob("*.py"):
            if f.stem != missing:
                shutil.copy(f, tmp_path / f.name)
        return tmp_path
    return make


@pytest.mark.parametrize("missing", ["Spinwright", "Percentages", "Live_Graph", "pyautogui"])
def test_a_missing_host_module_fails_the_load(hosts_without, missing):
    out = run_import(hosts_without(missing), "")
    assert f"ModuleNotFoundError No module named '{missing}'" in out
    assert "in sys.modules: False" in out


@pytest.mark.parametrize("package", ["PIL", "imageio"])
def test_a_missing_imaging_package_fails_the_load(hosts_without, package):
    blocker = textwrap.dedent(f"""
        class Block:
            def find_spec(self, name, path=None, target=None):
                if name.split(".")[0] == {package!r}:
                    raise ModuleNotFoundError("No module named " + repr(name), name=name)
        sys.meta_path.insert(0, Block())
    """).replace("\n", "\n        ")
    out = run_import(hosts_without(""), blocker)
    assert f"ModuleNotFoundError No module named '{package}" in out
    assert "in sys.modules: False" in out


def test_a_failed_import_stops_the_sequence(hosts_without):
    # Live_Graph is the twelfth import: pyautogui (eleventh) is loaded, and
    # the load stops there.
    out = run_import(hosts_without("Live_Graph"),
                     "print('before:', 'pyautogui' in sys.modules)")
    assert "before: False" in out
    assert "No module named 'Live_Graph'" in out


def test_loading_calls_nothing_of_the_host(tmp_path):
    out = run_import(tmp_path, f"sys.path.insert(1, {str(HOSTS_DIR)!r})\n"
                     "        import Spinwright")
    assert "in sys.modules: True" in out
    script = textwrap.dedent(f"""
        import sys
        sys.path[:0] = [{str(HOSTS_DIR)!r}, {str(LIB_DIR)!r}]
        import Spinwright, Live_Graph, Quadrill
        print(Spinwright.calls, Live_Graph.instances)
    """)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=120)
    assert out.stdout.strip() == "[] []", out.stderr


class DrawRecorder:
    """A `random` stand-in that records the corner draw."""

    def __init__(self):
        self.calls = []

    def shuffle(self, x):
        self.calls.append("shuffle")

    def choice(self, seq):
        self.calls.append("choice")
        return seq[0]


def test_a_fresh_import_gets_functions_of_its_own_module():
    # After the module is dropped from sys.modules, importing it again makes
    # a new module object; its functions must look names up in it, not in
    # the old one.
    old = sys.modules["Quadrill"]
    del sys.modules["Quadrill"]
    try:
        import Quadrill as new

        assert new is not old
        for name in ("Quadrill_Simulator", "Quadrill_Percentage", "nearest_level"):
            assert getattr(new, name).__self__ is new
            assert getattr(old, name).__self__ is old
        recorder = DrawRecorder()
        new.random = recorder
        # A loss limit below the first stake ends after the corner draw.
        assert new.Quadrill_Simulator(1, 100, 5, 2) == "no"
        assert recorder.calls == ["shuffle"] + ["choice"] * 6
        state = random.getstate()
        assert old.Quadrill_Simulator(1, 100, 5, 2) == "no"
        assert random.getstate() != state  # the old module still draws from `random`
    finally:
        sys.modules["Quadrill"] = old
