"""A failing host call ends the live session at once: each position of a
recorded session's host calls is made to raise in turn, and the exception
must reach the caller as that very object, with no host call after it.

Host calls here are everything the session asks outside itself: the
Spinwright operations, the clock, the generator, the date, the screen size
and the live statistics window.
"""
import json

import pytest

import Live_Graph
import Quadrill
import Spinwright as sw
from live_helpers import MISS, NEUTRAL, WIN4, WIN5, WIN6, Clock, FixedDatetime, FixedRandom, \
    scripted


class HostFault(Exception):
    """Raised by the host call at one position; unique per position."""


class Faults:
    """Counts the host calls of one session and fails the one at `fail_at`."""

    def __init__(self, fail_at=None):
        self.fail_at = fail_at
        self.names = []
        self.error = None
        self.after = []

    def hit(self, name):
        if self.error is not None:
            self.after.append(name)
        position = len(self.names)
        self.names.append(name)
        if position == self.fail_at:
            self.error = HostFault(f"host call {position} ({name}) fails")
            raise self.error


def watched(faults, name, fn):
    def call(*args, **kwargs):
        faults.hit(name)
        return fn(*args, **kwargs)
    return call


class Namespace:
    """An object whose named methods report to `faults` first."""

    def __init__(self, faults, target, names):
        for name in names:
            setattr(self, name, watched(faults, name, getattr(target, name)))


def faulty_graph(faults):
    class Graph(Live_Graph.LiveGraph):
        def __init__(self, *args):
            faults.hit("LiveGraph")
            super().__init__(*args)

        def update_graph(self, *args):
            faults.hit("update_graph")
            super().update_graph(*args)

        def keep_alive(self):
            faults.hit("keep_alive")
            super().keep_alive()

        def run(self):
            faults.hit("run")
            super().run()
    return Graph


def play(mp, faults, scenario, tmp_path):
    sw.reset()
    Live_Graph.instances.clear()
    for name, answer in NEUTRAL.items():
        sw.respond(name, answer)
    sw.respond("result_check", scripted(scenario["results"], "result_check"))
    for name, answer in scenario.get("respond", dict)().items():
        sw.respond(name, answer)
    real_call = sw._call
    mp.setattr(sw, "_call", lambda name, *a, **k: (faults.hit(name), real_call(name, *a, **k))[1])
    mp.setattr(Quadrill, "time", Namespace(faults, Clock(), ["time", "sleep"]))
    mp.setattr(Quadrill, "random", Namespace(faults, FixedRandom(), ["shuffle", "choice"]))
    mp.setattr(Quadrill, "datetime", Namespace(faults, FixedDatetime, ["now"]))
    import pyautogui
    mp.setattr(Quadrill, "pyautogui", Namespace(faults, pyautogui, ["size"]))
    mp.setattr(Live_Graph, "LiveGraph", faulty_graph(faults))
    mp.setenv("APPDATA", str(tmp_path))
    settings = scenario.get("settings")
    if settings is not None:
        path = tmp_path / "Orvanto_Roulette" / "form_data.txt"
        path.parent.mkdir(exist_ok=True)
        path.write_text(json.dumps(settings))
    args = dict(casino="Casino", table="Table", currency="USD", base_unit=0.1,
                initial_balance=100, goal=0.5, max_loss=50, number=[0, 0, "Agressive"],
                to_addr="player@example.com", version="v1", liveStats=True)
    args.update(scenario.get("args", {}))
    return Quadrill.Quadrill_Strategy(**args)


SCENARIOS = {
    "aggressive": dict(results=[MISS, MISS, MISS, WIN6, WIN4, WIN4]),
    "aggressive-doubling": dict(results=[MISS] * 5 + [WIN5, WIN6, WIN4], args=dict(goal=0.8)),
    "conservative": dict(results=[MISS, MISS, MISS, WIN6] + [WIN4] * 8,
                         args=dict(number=[0, 0, "Conservative"])),
    "pause-of-one-minute": dict(results=[MISS, MISS, WIN4, WIN4], args=dict(number=[2, 1,
                                                                             "Agressive"])),
    "settings-file": dict(results=[MISS, WIN4, WIN4], args=dict(number=0),
                          settings={"pause": 0, "option_menu_mode": "Conservative"}),
    "light-screen-and-idle-table": dict(
        results=[WIN4, WIN4],
        respond=lambda: {"is_light": scripted([True, True] + [False] * 50, "is_light"),
                         "can_I_bet": scripted([False, True] * 50, "can_I_bet")}),
    "loss-limit": dict(results=[MISS] * 3, args=dict(max_loss=7, liveStats=False)),
}


@pytest.mark.parametrize("name", SCENARIOS)
def test_each_failing_host_call_ends_the_session_with_its_own_error(monkeypatch, tmp_path,
                                                                    name):
    scenario = SCENARIOS[name]
    recording = Faults()
    with monkeypatch.context() as mp:
        assert play(mp, recording, scenario, tmp_path) is None
    recorded = recording.names
    assert len(recorded) > 20
    followed = []
    for position in range(len(recorded)):
        faults = Faults(fail_at=position)
        with monkeypatch.context() as mp, pytest.raises(HostFault) as raised:
            play(mp, faults, scenario, tmp_path)
        assert raised.value is faults.error, f"position {position}: another error came back"
        assert faults.names == recorded[:position + 1]
        if faults.after:
            followed.append((position, recorded[position], faults.after))
    assert followed == [], "host calls after a failing one"
    sw.reset()
    Live_Graph.instances.clear()
