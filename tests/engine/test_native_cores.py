"""The estimate on several cores is the estimate on one, bit for bit.

Speculative chains of sessions, played on worker threads from guessed
output positions and stitched to the true chain where they share a session
start, must give the single thread's answer and leave the generator in the
single thread's state, for every setting, seed and number of threads, and
wherever the call's first output lies in its block. QUADRILL_THREADS sets
the number of threads at each call (1: the single-thread run).
"""
import os
import random
import subprocess
import sys

import pytest

import Quadrill
import Spinwright
import quadrill_model

# Sessions of every shape: the default estimate; short ones; long ones; a
# float base unit beyond the cents bound (the float ledger); an int base
# unit (a balance that stays an int); a goal reached at once (no draws);
# a loss limit below the first stake (no spin).
SETTINGS = [
    (0.1, 100, 10, 50),
    (1, 100, 20, 100),
    (0.5, 100, 50, 100),
    (0.01, 100, 10, 50),
    (3, 100, 5, 12),
    (0.1, 2 ** 39, 10, 50),
    (1, 1000, 200, 500),
    (0.2, 100, 0, 50),
    (3, 100, 20, 2),
]
SEEDS = [0, 1, 2024]
THREADS = ["2", "3", "8", "16"]


def estimate(monkeypatch, threads, args, state):
    monkeypatch.setenv("QUADRILL_THREADS", threads)
    random.setstate(state)
    answer = Quadrill.Quadrill_Percentage(*args, "user", True)
    return answer, random.getstate()


def start_states():
    """Seeded states, and one state at each edge of a block: its first
    output next, and all of it used (the next draw makes a new block)."""
    for seed in SEEDS:
        random.seed(seed)
        yield random.getstate()
    version, words, gauss = random.getstate()
    for index in (0, 623, 624):
        yield version, words[:-1] + (index,), gauss


@pytest.fixture
def own_random(monkeypatch):
    monkeypatch.setattr(Quadrill, "random", random)


@pytest.mark.parametrize("args", SETTINGS)
def test_every_thread_count_gives_the_single_threads_answer_and_state(own_random, monkeypatch,
                                                                       args):
    for state in start_states():
        alone = estimate(monkeypatch, "1", args, state)
        for threads in THREADS:
            got = estimate(monkeypatch, threads, args, state)
            assert got == alone, (args, threads, state[1][-1])


@pytest.mark.parametrize("args", [(3, 100, 5, 12), (1, 100, 20, 100)])
def test_eight_threads_agree_with_the_python_model(own_random, monkeypatch, args):
    random.seed(77)
    start = random.getstate()
    got = estimate(monkeypatch, "8", args, start)
    random.setstate(start)
    assert got == (quadrill_model.Quadrill_Percentage(*args, "user", True), random.getstate())


@pytest.mark.parametrize("threads", ["0", "-2", "many", "", "4x"])
def test_a_thread_count_that_is_no_whole_number_from_1_leaves_the_default(own_random,
                                                                          monkeypatch, threads):
    random.seed(5)
    start = random.getstate()
    assert estimate(monkeypatch, threads, (0.1, 100, 10, 50), start) == \
        estimate(monkeypatch, "1", (0.1, 100, 10, 50), start)


# Seeds whose estimate of NO_SPIN ends on its block's last output: the
# generator must then hold that block with index 624, as the single thread
# leaves it, not the next block.
NO_SPIN = (3, 100, 20, 2)
ENDS_AT_A_BLOCKS_END = [2362, 2380, 2684]


@pytest.mark.parametrize("seed", ENDS_AT_A_BLOCKS_END)
def test_an_estimate_ending_on_a_blocks_last_output_leaves_index_624(own_random, monkeypatch,
                                                                     seed):
    random.seed(seed)
    start = random.getstate()
    alone = estimate(monkeypatch, "1", NO_SPIN, start)
    assert alone[1][1][-1] == 624
    for threads in THREADS:
        assert estimate(monkeypatch, threads, NO_SPIN, start) == alone


# The search: its estimates one after the other on the same generator, each
# spread as on its own, the worker threads kept awake from one to the next.
# Racks of every chip affordable; some above the goal, the balance or the
# loss limit (no estimate, no draw); one chip; a chip repeated; short
# sessions among long ones.
RACKS = [
    ((0.1, 0.2, 0.5, 1, 2, 5), (100, 10, 50)),
    ((0.5, 25, 1, 100, 2), (100, 10, 50)),
    ((3, 1, 60, 0.5), (50, 80, 40)),
    ((0.2, 45, 1), (100, 50, 40)),
    ((1,), (100, 20, 100)),
    ((5, 5, 2, 0.01), (100, 5, 12)),
]


def search(monkeypatch, threads, rack, limits, state):
    monkeypatch.setenv("QUADRILL_THREADS", threads)
    monkeypatch.setattr(Spinwright, "get_base_units", lambda *args: rack)
    random.setstate(state)
    answer = Quadrill.Quadrill_Optimal_Base_Unit("casino", "table", "EUR", *limits, "user")
    return answer, random.getstate()


@pytest.mark.parametrize("rack, limits", RACKS)
def test_every_thread_count_gives_the_single_threads_search_and_state(own_random, monkeypatch,
                                                                      rack, limits):
    for state in start_states():
        alone = search(monkeypatch, "1", list(rack), limits, state)
        for threads in THREADS:
            got = search(monkeypatch, threads, list(rack), limits, state)
            assert got == alone, (rack, threads, state[1][-1])


def draw():
    random.random()


def wrap_the_estimate():
    """From the next chip on, the estimate is called through Python code."""
    own = Quadrill.Quadrill_Percentage
    if type(own).__name__ == "builtin_function_or_method":
        Quadrill.Quadrill_Percentage = lambda *args: own(*args)


class ActingRack(list):
    """A rack whose iteration does something between two chips."""

    def __init__(self, chips, action):
        super().__init__(chips)
        self.action = action

    def __iter__(self):
        for i, chip in enumerate(list.__iter__(self)):
            if i:
                self.action()
            yield chip


@pytest.mark.parametrize("action", [draw, wrap_the_estimate])
def test_what_runs_between_the_searchs_estimates_leaves_the_single_threads_answer(
        own_random, monkeypatch, action):
    """A draw: each estimate after the first starts where none before it
    ended. The estimate rebound to Python code after the first chip: the
    search's own threads for the first only."""
    rack, limits = RACKS[0]
    monkeypatch.setattr(Quadrill, "Quadrill_Percentage", Quadrill.Quadrill_Percentage)
    random.seed(8)
    start = random.getstate()
    own = Quadrill.Quadrill_Percentage
    alone = search(monkeypatch, "1", ActingRack(rack, action), limits, start)
    for threads in THREADS:
        Quadrill.Quadrill_Percentage = own
        assert search(monkeypatch, threads, ActingRack(rack, action), limits, start) == alone


def test_eight_threads_search_as_the_python_model(own_random, monkeypatch):
    rack, limits = (5, 3, 60, 4), (100, 5, 12)
    monkeypatch.setattr(quadrill_model, "get_base_units", lambda *args: list(rack))
    random.seed(31)
    start = random.getstate()
    got = search(monkeypatch, "8", list(rack), limits, start)
    random.setstate(start)
    model = quadrill_model.Quadrill_Optimal_Base_Unit("casino", "table", "EUR", *limits, "user")
    assert got == (model, random.getstate())


FORK_AFTER_AN_ESTIMATE = """
import os, random, sys, warnings, Quadrill, Spinwright
os.environ["QUADRILL_THREADS"] = "8"
Spinwright.get_base_units = lambda *args: [0.1, 0.5, 1]
for _ in range(2):
    random.seed(1)
    if sys.argv[1] == "estimate":
        Quadrill.Quadrill_Percentage(0.1, 100, 10, 50, "user", True)
    else:
        Quadrill.Quadrill_Optimal_Base_Unit("casino", "table", "EUR", 100, 10, 50, "user")
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        pid = os.fork()
        if pid == 0:
            os._exit(0)
    assert os.waitpid(pid, 0)[1] == 0
    assert not [w for w in seen if "multi-threaded" in str(w.message)], seen[0].message
"""


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
@pytest.mark.parametrize("call", ["estimate", "search"])
def test_a_fork_after_an_estimate_finds_no_worker_thread_running(call):
    """The interpreter warns of a fork among other threads; the parked
    workers end before it (and come back with the next estimate). A
    search's workers, awake from one of its estimates to the next, are
    parked again when it returns."""
    proc = subprocess.run([sys.executable, "-c", FORK_AFTER_AN_ESTIMATE, call],
                          env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)),
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
