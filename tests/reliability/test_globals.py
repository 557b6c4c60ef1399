"""Every entry of both modules with one of the module's globals swapped:
each name the modules look up at call time (`os`, `time`, `random`, `math`,
`json`, `round`, `datetime`, the host modules, the module's own functions)
rebound, for one call, to 0, None, an object whose every use raises, or a
callable of the wrong kind. The call ends with a Python exception or a
result, never with the process: under the assertion build a C-API call made
with an exception already set aborts."""
import json

import pytest
from hypothesis import given, strategies as st

import Spinwright as sw
from installer_support import inst  # noqa: F401  (fixture)
from live_helpers import MISS, Q, live  # noqa: F401  (fixtures)

pytestmark = pytest.mark.reliability


class Refusing:
    """A stand-in whose every attribute, call and operation raises."""

    class Refused(Exception):
        pass

    def _refuse(self, *args, **kwargs):
        raise Refusing.Refused("refusing stand-in")

    __getattr__ = __call__ = __bool__ = __eq__ = __lt__ = __add__ = __mul__ = _refuse
    __index__ = __float__ = __iter__ = __len__ = _refuse
    __hash__ = object.__hash__


def wrong_kind(*args, **kwargs):
    """A callable that answers with something of no use to anyone."""
    return "not what was asked for"


REPLACEMENTS = [0, None, Refusing(), wrong_kind]

ENGINE_GLOBALS = ["os", "time", "random", "math", "json", "round", "datetime", "pyautogui",
                  "Spinwright", "Live_Graph", "read_data_from_file", "process_pause_mins",
                  "bet_amount_per_level", "nearest_level", "Quadrill_Simulator",
                  "Quadrill_Percentage"]
INSTALLER_GLOBALS = ["os", "sys", "add_code_after_line", "add_code_after_two_lines",
                     "add_code_after_three_lines"]

SETTINGS = {"pause": 0, "option_menu_mode": "Agressive", "mins": 1}


def engine_calls(live, appdata):
    """name -> a call of that entry with arguments it accepts."""
    settings = appdata / "Orvanto_Roulette" / "form_data.txt"

    def with_settings():
        settings.parent.mkdir(exist_ok=True)
        settings.write_text(json.dumps(SETTINGS))
        return live.play(number=0, goal=0)

    def three_misses():
        live.results(MISS, MISS, MISS)
        return live.play(max_loss=7, liveStats=True)

    Q = live.Q
    return {
        "read_data_from_file": lambda: Q.read_data_from_file(str(with_file(settings))),
        "process_pause_mins": lambda: Q.process_pause_mins(dict(SETTINGS)),
        "bet_amount_per_level": lambda: Q.bet_amount_per_level(6, 0.1),
        "nearest_level": lambda: Q.nearest_level(1.2, 0.1),
        "Quadrill_Simulator": lambda: Q.Quadrill_Simulator(0.1, 100, 10, 50),
        "Quadrill_Percentage": lambda: Q.Quadrill_Percentage(1, 20, 2, 10, None, True),
        "Quadrill_Optimal_Base_Unit": lambda: Q.Quadrill_Optimal_Base_Unit(
            "Casino", "Table", "USD", 20, 2, 10, None),
        "Quadrill_Strategy at once": lambda: live.play(number=[0, 0, "none"], goal=0,
                                                       liveStats=True),
        "Quadrill_Strategy from the settings file": with_settings,
        "Quadrill_Strategy three rounds": three_misses,
    }


def with_file(path):
    path.parent.mkdir(exist_ok=True)
    path.write_text(json.dumps(SETTINGS))
    return path


def ends_in_python(call):
    """The call's result, or the exception it raised (an abort never returns)."""
    try:
        return call()
    except Exception as e:  # any exception is an ending
        return e


@given(entry=st.sampled_from(["read_data_from_file", "process_pause_mins",
                              "bet_amount_per_level", "nearest_level", "Quadrill_Simulator",
                              "Quadrill_Percentage", "Quadrill_Optimal_Base_Unit",
                              "Quadrill_Strategy at once",
                              "Quadrill_Strategy from the settings file",
                              "Quadrill_Strategy three rounds"]),
       name=st.sampled_from(ENGINE_GLOBALS), value=st.sampled_from(REPLACEMENTS))
def test_engine_entries_with_a_global_swapped(live, tmp_path, monkeypatch, entry, name, value):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    call = engine_calls(live, tmp_path)[entry]
    sw.respond("get_base_units", [0.5, 1])
    with monkeypatch.context() as m:
        m.setattr(live.Q, name, value, raising=False)
        ends_in_python(call)


@pytest.mark.parametrize("name", ENGINE_GLOBALS)
@pytest.mark.parametrize("value", REPLACEMENTS, ids=["0", "None", "refusing", "wrong-kind"])
def test_the_session_end_with_a_global_swapped(live, monkeypatch, name, value):
    # Every name once at the session's end, where `os` gives the support
    # address: the session ends with an exception or as ever.
    with monkeypatch.context() as m:
        m.setattr(live.Q, name, value, raising=False)
        ends_in_python(lambda: live.play(number=[0, 0, "none"], goal=0, liveStats=True))


@given(entry=st.sampled_from(["add_code_after_line", "add_code_after_two_lines",
                              "add_code_after_three_lines", "delete_blocks_from_html_file",
                              "delete_blocks_from_js_file"]),
       name=st.sampled_from(INSTALLER_GLOBALS), value=st.sampled_from(REPLACEMENTS))
def test_installer_entries_with_a_global_swapped(inst, tmp_path, monkeypatch, entry, name,
                                                 value):
    page = tmp_path / "page.html"
    page.write_text("<html>\n<body>\n<!-- anchor -->\n<p>one</p>\n</body>\n</html>\n")
    fn = getattr(inst, entry)
    args = (["<!-- anchor -->"],) if entry.startswith("delete") else ("<p>new</p>",
                                                                      "<!-- anchor -->")
    with monkeypatch.context() as m:
        m.setattr(inst, name, value, raising=False)
        ends_in_python(lambda: fn(str(page), *args))
