"""The native path and the interpreter's other threads.

A long native estimate lets other threads run between its sessions, as the
Python version does between bytecodes, and whatever another thread does
meanwhile (drawing, reseeding, rebinding `random` or `Quadrill_Simulator`)
takes effect for the sessions that follow, as it would there.
"""
import random
import signal
import threading
import time

import pytest

import Quadrill
import _quadrill_native_test as native_test
from ticker import Ticker

# About half a second of native sessions of some 60 microseconds each.
LONG = (0.1, 10000, 2000, 9000, None, True)
# The longest a ticking thread may wait. Without the turns an estimate holds
# the interpreter for its whole run, several times this; with them the
# wait is the interpreter's switch interval (5 ms) and a little, and the
# margin absorbs a loaded machine.
MAX_GAP = 0.1


def later(delay, action):
    """Runs `action` on another thread after `delay` seconds."""
    t = threading.Timer(delay, action)
    t.start()
    return t


def on_stream(seed, state):
    """True when `state` lies on the output stream of random.Random(seed)."""
    return native_test.outputs_between(random.Random(seed).getstate()[1], state[1], 10 ** 9) > 0


@pytest.fixture
def seeded(monkeypatch):
    random.seed(3)
    monkeypatch.setattr(Quadrill, "random", random)
    return monkeypatch


def test_a_ticking_thread_runs_during_a_long_estimate(seeded):
    with Ticker() as ticker:
        t0 = time.perf_counter()
        answer = Quadrill.Quadrill_Percentage(*LONG)
        elapsed = time.perf_counter() - t0
    assert 0 < answer < 100
    assert ticker.ticks > 10
    assert ticker.longest < MAX_GAP, (ticker.longest, elapsed)


def test_a_ticking_thread_runs_during_a_search(seeded):
    import Spinwright
    seeded.setattr(Spinwright, "get_base_units", lambda c, t, cur: [0.2, 0.5])
    with Ticker() as ticker:
        answer = Quadrill.Quadrill_Optimal_Base_Unit("casino", "table", "EUR", *LONG[1:4], None)
    assert answer[0] in (0.2, 0.5)
    assert ticker.longest < MAX_GAP, ticker.longest


def test_a_reseed_from_another_thread_takes_effect(seeded):
    timer = later(0.05, lambda: random.seed(1234))
    Quadrill.Quadrill_Percentage(*LONG)
    timer.join()
    # The sessions after the reseed drew from the new seed's stream.
    assert on_stream(1234, random.getstate())


class Seen(Exception):
    pass


class Recorder:
    """A `random` that records the first draw made through it and ends the
    estimate there (the exact path would take minutes for the rest)."""

    def __init__(self):
        self.draws = 0

    def shuffle(self, x):
        self.draws += 1
        raise Seen

    choice = shuffle


def test_rebinding_random_from_another_thread_sends_the_rest_to_the_exact_path(seeded):
    recorder = Recorder()
    timer = later(0.05, lambda: setattr(Quadrill, "random", recorder))
    with pytest.raises(Seen):
        Quadrill.Quadrill_Percentage(*LONG)
    timer.join()
    assert recorder.draws == 1
    # The generator bound before kept the native draws made until then.
    assert on_stream(3, random.getstate())


def test_rebinding_the_simulator_from_another_thread_is_seen_by_the_rest(seeded):
    seeded.setattr(Quadrill, "Quadrill_Simulator", Quadrill.Quadrill_Simulator)  # restored after
    calls = [0]

    def always_yes(*args):
        calls[0] += 1
        return "yes"
    timer = later(0.05, lambda: setattr(Quadrill, "Quadrill_Simulator", always_yes))
    answer = Quadrill.Quadrill_Percentage(*LONG)
    timer.join()
    assert 0 < calls[0] < 10000
    # Every run after the rebinding counted as a success.
    assert answer * 100 >= calls[0]


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs interval timers")
def test_rebinding_random_in_a_signal_handler_sends_the_rest_to_the_exact_path(seeded):
    recorder = Recorder()

    def rebind(signum, frame):
        Quadrill.random = recorder
    old = signal.signal(signal.SIGALRM, rebind)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        with pytest.raises(Seen):
            Quadrill.Quadrill_Percentage(*LONG)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    assert recorder.draws == 1
