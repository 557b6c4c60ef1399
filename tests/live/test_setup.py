"""Set-up of a live session: argument binding, the settings-file hand-off,
rounding, table limits, screen size, the light-screen wait, the first graph
point, and waits that leave the host's other threads and Ctrl-C working."""

import gc
import signal
import json
import os
import threading
import time as real_time

import pytest

import Spinwright as sw
from live_helpers import (C, MISS, WIN4, Q,  # noqa: F401  (fixtures)
                          host_writes_after_first_read, live, scripted)

PARAMS = ["casino", "table", "currency", "base_unit", "initial_balance", "goal",
          "max_loss", "number", "to_addr", "version", "liveStats"]
ARGS = ["Casino", "Table", "USD", 0.1, 100, 10, 50, [0, 0, "none"], "a@b.c", "v1", False]


def Quadrill_Strategy(casino, table, currency, base_unit, initial_balance, goal,
                      max_loss, number, to_addr, version, liveStats):
    """The same parameter list in Python, for the interpreter's messages."""


def message(fn, *args, **kwargs):
    with pytest.raises(Exception) as info:
        fn(*args, **kwargs)
    return type(info.value), str(info.value)


@pytest.mark.parametrize("args, kwargs", [
    (ARGS[:10], {}),
    (ARGS[:9], {}),
    (ARGS + [1], {}),
    (ARGS[:10], {"livestats": False}),
    (ARGS, {"casino": "x"}),
    ([], dict(zip(PARAMS[1:], ARGS[1:]))),
])
def test_argument_errors_match_python(live, args, kwargs):
    assert message(live.Q.Quadrill_Strategy, *args, **kwargs) == \
        message(Quadrill_Strategy, *args, **kwargs)
    assert sw.calls == [] and live.clock.sleeps == []


def test_arguments_by_name_and_position(live):
    live.Q.Quadrill_Strategy(*ARGS[:5], **dict(zip(PARAMS[5:], ARGS[5:])))
    assert live.record()[:8] == ["07/03/2025", "Casino", "Quadrill", 0.1, 100, 10, 100, "Tied"]


# ---- the settings file ------------------------------------------------------

@pytest.fixture
def appdata(tmp_path, monkeypatch):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    return tmp_path


def settings_file(appdata):
    return appdata / "Orvanto_Roulette" / "form_data.txt"


def write_settings(path, settings):
    # Written whole and renamed, as a reader must never see half a file.
    tmp = path.with_suffix(".tmp")
    tmp.write_text(json.dumps(settings))
    os.replace(tmp, path)


def pauses(live):
    """Labels of the first pause and the number of pauses taken."""
    labels = [c[1][0] for c in live.graph().calls if c[0] == "update_graph"]
    return sum(1 for n in live.names() if n == "get_base_units"), \
        next((x for x in labels if x.startswith("Pause: ")), None)


@pytest.mark.parametrize("pause, mins, expected", [
    ("0", "junk", (0, None)),
    (None, "junk", (0, None)),
    (False, "junk", (0, None)),
    (0, "junk", (0, None)),
    ("", "junk", (0, None)),
    (" ", "junk", (0, None)),
    ("2", "7", (1, "Pause: 07:00")),
    (1, "3", (2, "Pause: 03:00")),
    (True, 1, (2, "Pause: 01:00")),
])
def test_settings_from_file(live, appdata, pause, mins, expected):
    path = settings_file(appdata)
    path.parent.mkdir()
    write_settings(path, {"pause": pause, "mins": mins, "option_menu_mode": "Agressive",
                          "other": 1})
    live.results(MISS, MISS, WIN4, WIN4)
    live.play(number=0, goal=0.5, liveStats=True)
    assert path.read_bytes() == b""  # emptied after the first read
    assert pauses(live) == expected


def test_missing_pause_key_means_no_pause(live, appdata):
    (appdata / "Orvanto_Roulette").mkdir()
    write_settings(settings_file(appdata), {"option_menu_mode": "Agressive"})
    live.results(MISS, WIN4, WIN4)
    live.play(number=0, goal=0.5, liveStats=True)
    assert pauses(live) == (0, None)


@pytest.mark.parametrize("content, error", [
    ({"pause": "abc", "option_menu_mode": "Agressive"}, ValueError),
    ({"pause": "2", "option_menu_mode": "Agressive"}, TypeError),  # int(None)
    ([1, 2], AttributeError),
    ("\n", ValueError),
])
def test_bad_settings_end_the_set_up(live, appdata, content, error):
    path = settings_file(appdata)
    path.parent.mkdir()
    path.write_text(content if isinstance(content, str) else json.dumps(content))
    with pytest.raises(error):
        live.play(number=0)
    assert "max_bets" not in live.names()


def test_number_list_touches_no_file(live, appdata):
    live.play(number=[3, 5, "none"])
    assert list(appdata.iterdir()) == []


def test_missing_appdata_fails(live, monkeypatch):
    monkeypatch.delenv("APPDATA", raising=False)
    with pytest.raises(TypeError):
        live.play(number=0)
    assert sw.calls == []


def test_empty_file_is_polled_until_written(live, appdata, monkeypatch):
    # The session waits on an empty file; another thread of the host writes
    # it meanwhile. Polling gives that thread the interpreter: it runs, and
    # the session does not spin on the file.
    reads = []
    real_read = live.Q.read_data_from_file

    def counting_read(path):
        reads.append(real_time.monotonic())
        return real_read(path)

    monkeypatch.setattr(live.Q, "read_data_from_file", counting_read)
    path = settings_file(appdata)
    path.parent.mkdir()
    path.write_bytes(b"")
    ticks = []
    settings = {"pause": 0, "option_menu_mode": "Agressive"}

    def host_thread():
        deadline = real_time.monotonic() + 0.3
        while real_time.monotonic() < deadline:
            ticks.append(1)
            real_time.sleep(0.005)
        write_settings(path, settings)

    writer = threading.Thread(target=host_thread)
    writer.start()
    live.results(WIN4)
    live.play(number=0, goal=0.5)
    writer.join()
    assert len(ticks) > 10
    assert 2 <= len(reads) < 100
    # The read that found the settings came after the emptying, so the file
    # keeps what the host wrote.
    assert json.loads(path.read_text()) == settings
    assert live.record()[7] == "Won"
    # The naps between reads are not session sleeps.
    assert set(live.clock.sleeps) == {0.01}


@pytest.mark.parametrize("first", [None, {"pause": 0, "option_menu_mode": "Conservative"}],
                         ids=["empty", "older-settings"])
def test_settings_written_during_the_first_read_are_not_wiped(live, appdata, monkeypatch,
                                                             first):
    # The host writes its settings just after the session has read the file
    # and before it empties it: the session reads them again and plays them,
    # instead of wiping them (and then, with an empty file, polling for ever).
    path = settings_file(appdata)
    path.parent.mkdir()
    if first is None:
        path.write_bytes(b"")
    else:
        write_settings(path, first)
    new = {"pause": "2", "mins": "7", "option_menu_mode": "Agressive"}
    reads = host_writes_after_first_read(live, monkeypatch,
                                         lambda: write_settings(path, new))
    live.results(MISS, MISS, WIN4, WIN4)
    live.play(number=0, goal=0.5, liveStats=True)
    assert len(reads) == 2
    assert pauses(live) == (1, "Pause: 07:00")  # the new settings were played
    assert path.read_bytes() == b""  # and, read, they were emptied as ever


class interrupt_soon:
    """Ctrl-C as the kernel delivers it: SIGALRM handled like SIGINT.

    A thread calling interrupt_main() would first have to win the GIL from
    the session's loop. And a signal that lands while the interpreter runs a
    finalizer (garbage of earlier tests, collected during the loop) raises
    inside that finalizer, where it is lost, as it would be in any Python
    program; so the garbage is collected first, the collector stays off
    while the signal is armed (no gc callback of another library can run
    and swallow it) and the signal repeats every 0.1 s until the session has
    ended."""

    def __init__(self, delay=0.2):
        gc.collect()
        self.gc_was_enabled = gc.isenabled()
        gc.disable()
        self.done = False
        self.previous = signal.signal(signal.SIGALRM, self.interrupt)
        signal.setitimer(signal.ITIMER_REAL, delay, 0.1)

    def interrupt(self, signum, frame):
        if not self.done:
            raise KeyboardInterrupt

    def join(self):
        self.done = True
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, self.previous)
        if self.gc_was_enabled:
            gc.enable()


needs_itimer = pytest.mark.skipif(not hasattr(signal, "setitimer"),
                                  reason="needs interval timers")


@needs_itimer
def test_ctrl_c_ends_the_settings_poll(live, appdata):
    path = settings_file(appdata)
    path.parent.mkdir()
    path.write_bytes(b"")
    timer = interrupt_soon()
    try:
        with pytest.raises(KeyboardInterrupt):
            live.play(number=0)
    finally:
        timer.join()
    assert sw.calls == []


@needs_itimer
@pytest.mark.parametrize("answers", [
    {"is_light": True},                                      # light-screen wait
    {"can_I_bet": False, "bet_time_closed": False},          # an idle table
])
def test_ctrl_c_ends_waiting_loops(live, answers):
    for name, value in answers.items():
        sw.respond(name, value)
    timer = interrupt_soon()
    try:
        with pytest.raises(KeyboardInterrupt):
            live.play()
    finally:
        timer.join()
    assert "save_data" not in live.names()


# ---- amounts, table and screen ----------------------------------------------

@pytest.mark.parametrize("initial, rounded", [(100.005, 100.0), (2.675, 2.67)])
def test_initial_balance_is_rounded(live, initial, rounded):
    live.play(number=[0, 0, "none"], initial_balance=initial)
    assert live.record()[4] == rounded and live.record()[6] == rounded


@pytest.mark.parametrize("size", [(1920,), (1920, 1080, 1), 5, None])
def test_screen_size_needs_two_values(live, monkeypatch, size):
    import pyautogui
    monkeypatch.setattr(pyautogui, "screen", size)

    def unpack(value):
        a, b = value

    assert message(live.play) == message(unpack, size)
    assert "is_light" not in live.names()


def test_max_bets_needs_four_items(live):
    sw.respond("max_bets", [1, 2, 3])
    with pytest.raises(IndexError):
        live.play()


def test_bad_amount_fails_with_python_error(live):
    with pytest.raises(TypeError):
        live.play(initial_balance="100")
    assert sw.calls == []


def test_light_screen_wait(live):
    sw.respond("is_light", scripted([True] * 4 + [False]))
    live.play(number=[0, 0, "none"])
    assert live.calls()[:9] == [
        ("max_bets", C), ("is_light", C), ("mute", C), ("speak_message", ()),
        ("sleep", (7,)), ("speak_message", ()), ("is_light", C), ("is_light", C),
        ("is_light", C)]
    assert live.calls()[9] == ("is_light", C)
    assert live.names().count("mute") == 1 and live.names().count("speak_message") == 2


def test_first_graph_point(live):
    live.play(number=[0, 0, "none"], initial_balance=50.004, liveStats=True)
    assert live.calls()[:5] == [
        ("max_bets", C), ("is_light", C),
        ("LiveGraph", ("Live Stats", "Quadrill", "assets/Spinwright_logo.ico", 50.0)),
        ("update_graph", ("Quadrill", [0], [50.0], 0)), ("keep_alive", ())]
    graph = live.graph()
    # Two new one-item lists, not the session's statistics lists.
    assert graph.lists[0][0] is not graph.lists[1][0]
