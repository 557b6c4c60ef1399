"""The native simulation path against the exact one.

The native path must give the same answers, draw the same numbers and leave
the generator in the same state as the exact path, and must stand aside
whenever that cannot be proven. The exact path is forced by binding, in the
module, a `random` whose methods are Python delegates (the guard cannot see
through them). Whether Python-level draws happened is watched with a
profile hook on random.py's own methods.
"""
import contextlib
import gc
import os
import random
import signal
import subprocess
import sys
import textwrap
import time
import types
from decimal import Decimal

import pytest

import Quadrill
import quadrill_model
from random_standins import Delegate
import _quadrill_native_test as native_test


@contextlib.contextmanager
def collector_off():
    """No gc callback of another library can run (and swallow a signal
    raised in it) while this is active."""
    gc.collect()
    was_enabled = gc.isenabled()
    gc.disable()
    try:
        yield
    finally:
        if was_enabled:
            gc.enable()


@contextlib.contextmanager
def python_draws():
    """Counts the calls of random.py's choice and shuffle while active."""
    codes = {random.Random.choice.__code__, random.Random.shuffle.__code__}
    count = [0]

    def hook(frame, event, arg):
        if event == "call" and frame.f_code in codes:
            count[0] += 1

    old = sys.getprofile()
    sys.setprofile(hook)
    try:
        yield count
    finally:
        sys.setprofile(old)


@pytest.fixture
def bind_random(monkeypatch):
    """bind_random(obj): makes `obj` the module's `random` for this test."""
    def bind(obj):
        monkeypatch.setattr(Quadrill, "random", obj)
    yield bind


def exact_run(fn, args, seed, bind):
    rng = random.Random(seed)
    bind(Delegate(rng))
    answer = fn(*args)
    return answer, rng.getstate()


def native_run(fn, args, seed, bind):
    """Through the interpreter's own `random` module, seeded."""
    random.seed(seed)
    bind(random)
    with python_draws() as calls:
        answer = fn(*args)
    return answer, random.getstate(), calls[0]


# base_unit, initial_balance, goal, max_loss: each within the native bounds.
SESSIONS = [
    (0.1, 100, 10, 50),
    (1, 100, 5, 100),               # a hit on the first spin ends at 105
    (1, 100, 10, 4),                # the first stake lands exactly on the floor
    (0.126, 100, 10, 50),           # stakes from 0.13, payouts from 0.126
    (0.125, 100.005, 2.675, 33.335),  # halfway cases in every rounding
    (0.5, 100.5, 3.33, 20.01),
    (5, 1000, 200, 900),            # ints throughout
    (2, 50.25, 4, 30),              # int base unit, float balance
    (0.25, 100, 10.0, 60),          # goals reached exactly
    (0.01, 1000, 5, 999),           # long losing runs, levels 8 and beyond
    (1, 100, 30, 1000),
    (3, 100, 20, 2),                # max loss below the first stake: "no", no spin
    (2, 50, 0, 10),                 # goal 0: "yes" without a draw
    (2, 50, -3.5, 10),
    (0.3, -20, 7, 40),              # negative balance
    (0.07, 1e-3, 0.3, 5.5),
    (0.07, 1e-3, 1e-3, 5.5),        # a goal that rounds to 0
    (100, 2 ** 36, 2 ** 14, 2 ** 30),   # large but bounded amounts
    (0.1, 12345678.91, 0.42, 1000),
    # The balance is counted in whole cents; the tests against it must still
    # be the float tests:
    (0.07, 10, 5, 5.6),             # level 4: 7.76 - 3.3600000000000003 < 4.4 ends it
    (0.15, 10.5, 5, 26.4),          # level 5: the stake 14.399999999999999 is played
    (0.01, 0.1, 0.2, 5),            # target 0.30000000000000004: 0.3 is short of it
    (0.01, 0.3, 1, 0.1),            # floor 0.19999999999999998
    # Beyond the amounts counted in cents: the float loop.
    (1000, 2 ** 39, 2 ** 20, 2 ** 25),      # ints throughout
    (0.5, 2 ** 39 + 0.25, 1000, 5000),
    (0.5, 100, 10, 2 ** 38),        # stakes of deep levels beyond the cents bound
]


@pytest.mark.parametrize("args", SESSIONS)
def test_simulator_native_matches_exact(args, bind_random):
    for seed in range(40):
        answer, state, calls = native_run(Quadrill.Quadrill_Simulator, args, seed, bind_random)
        assert calls == 0, "the native path was not taken"
        assert (answer, state) == exact_run(Quadrill.Quadrill_Simulator, args, seed, bind_random)


def test_simulator_native_through_a_namespace_of_bound_methods(bind_random):
    # A `random` that is not the module but whose shuffle and choice are the
    # bound methods of one random.Random is just as provable.
    for seed in range(20):
        rng = random.Random(seed)
        bind_random(types.SimpleNamespace(shuffle=rng.shuffle, choice=rng.choice))
        with python_draws() as calls:
            answer = Quadrill.Quadrill_Simulator(0.1, 100, 10, 50)
        assert calls[0] == 0
        assert (answer, rng.getstate()) == exact_run(
            Quadrill.Quadrill_Simulator, (0.1, 100, 10, 50), seed, bind_random)


def advanced(seed, outputs):
    """random.Random(seed) moved on by `outputs` outputs."""
    rng = random.Random(seed)
    for _ in range(outputs):
        rng.getrandbits(32)
    return rng


# A session's first corner draw from each of the last outputs of a block,
# where its window of keys is cut short by the block's end and the draws
# run on into the next block (or give way to the draws one by one), and
# from just past the end.
NEAR_A_BLOCKS_END = range(624 - 40, 624 + 3)


def test_sessions_from_near_a_blocks_end_match_exact(bind_random):
    for seed in range(12):
        for outputs in NEAR_A_BLOCKS_END:
            start = advanced(seed, outputs).getstate()
            random.setstate(start)
            bind_random(random)
            with python_draws() as calls:
                answer = Quadrill.Quadrill_Simulator(0.1, 100, 10, 50)
            assert calls[0] == 0
            native = (answer, random.getstate())
            rng = random.Random()
            rng.setstate(start)
            bind_random(Delegate(rng))
            assert native == (Quadrill.Quadrill_Simulator(0.1, 100, 10, 50), rng.getstate()), \
                (seed, outputs)


# Short sessions keep the exact estimate (10000 Python-level sessions) quick.
ESTIMATES = [(1, 100, 5, 20), (0.5, 20, 1, 3.5), (2, 100.25, 6, 30)]


@pytest.mark.parametrize("args", ESTIMATES)
def test_percentage_native_matches_exact(args, bind_random):
    fn = Quadrill.Quadrill_Percentage
    for seed in (0, 1):
        answer, state, calls = native_run(fn, args + (None, True), seed, bind_random)
        assert calls == 0
        assert (answer, state) == exact_run(fn, args + (None, True), seed, bind_random)
        assert type(answer) is float


def test_search_native_matches_exact(bind_random, monkeypatch):
    import Spinwright
    monkeypatch.setattr(Spinwright, "get_base_units", lambda c, t, cur: [0.5, 1, 2, 7, 40])
    args = ("casino", "table", "EUR", 100, 6, 20, None)
    fn = Quadrill.Quadrill_Optimal_Base_Unit
    answer, state, calls = native_run(fn, args, 3, bind_random)
    assert calls == 0
    assert (answer, state) == exact_run(fn, args, 3, bind_random)


# Inputs the native path must leave alone: the exact path answers them.
@pytest.mark.parametrize("args", [
    (True, 100, 5, 20),
    (1, 100, 5, Decimal("20")),
    (1, 100, 5, type("Money", (float,), {})(20.0)),
    (1, 2 ** 60, 5, 20),
    (0.004, 100, 0.1, 20),      # stakes of 0 with payouts that still move
    (-1, 100, 5, 20),
    (1, 100, 5, 2 ** 45),
])
def test_unprovable_inputs_take_the_exact_path(args, bind_random):
    random.seed(11)
    bind_random(random)
    with python_draws() as calls:
        answer = Quadrill.Quadrill_Simulator(*args)
    assert calls[0] > 0
    assert (answer, random.getstate()) == exact_run(Quadrill.Quadrill_Simulator, args, 11,
                                                    bind_random)


class CountingRandom(random.Random):
    pass


ORIGINAL_CHOICE = random.Random.choice


def counting(fn, calls):
    """fn, counting its calls in calls[0]."""
    def counted(*args):
        calls[0] += 1
        return fn(*args)
    return counted


@pytest.mark.parametrize("setup", ["subclass", "patched_class", "instance_attr",
                                   "patched_getrandbits", "two_generators", "getattr_hook"])
def test_unprovable_generators_take_the_exact_path(setup, bind_random, monkeypatch):
    """Each case still behaves as a straightforward Python session would."""
    calls = [0]
    rng = random.Random(5)
    if setup == "subclass":
        rng = CountingRandom(5)
        bind_random(types.SimpleNamespace(shuffle=rng.shuffle, choice=rng.choice))
    elif setup == "patched_class":
        monkeypatch.setattr(random.Random, "choice", counting(ORIGINAL_CHOICE, calls))
        bind_random(types.SimpleNamespace(shuffle=rng.shuffle, choice=rng.choice))
    elif setup == "instance_attr":
        rng._randbelow = counting(rng._randbelow, calls)
        bind_random(types.SimpleNamespace(shuffle=rng.shuffle, choice=rng.choice))
    elif setup == "patched_getrandbits":
        import _random
        monkeypatch.setattr(_random.Random, "getrandbits",
                            counting(_random.Random.getrandbits, calls))
        bind_random(types.SimpleNamespace(shuffle=rng.shuffle, choice=rng.choice))
    elif setup == "two_generators":
        other = random.Random(6)
        bind_random(types.SimpleNamespace(shuffle=rng.shuffle, choice=other.choice))
    elif setup == "getattr_hook":
        class Looked:
            def __getattr__(self, name):
                calls[0] += 1
                return getattr(rng, name)
        bind_random(Looked())

    with python_draws() as draws:
        answer = Quadrill.Quadrill_Simulator(0.1, 100, 10, 50)
    assert draws[0] > 0
    if setup != "two_generators":
        assert calls[0] > 0 or setup == "subclass"
        monkeypatch.undo()
        assert (answer, rng.getstate()) == exact_run(
            Quadrill.Quadrill_Simulator, (0.1, 100, 10, 50), 5, bind_random)


def test_rebound_simulator_is_called_for_every_run(bind_random, monkeypatch):
    own = Quadrill.Quadrill_Simulator
    runs = [0]

    def simulator(*args):
        runs[0] += 1
        return own(*args)
    monkeypatch.setattr(Quadrill, "Quadrill_Simulator", simulator)
    random.seed(2)
    bind_random(random)
    answer = Quadrill.Quadrill_Percentage(1, 100, 5, 20, None, True)
    assert runs[0] == 10000
    state = random.getstate()
    monkeypatch.setattr(Quadrill, "Quadrill_Simulator", own)
    assert (answer, state) == native_run(Quadrill.Quadrill_Percentage,
                                         (1, 100, 5, 20, None, True), 2, bind_random)[:2]


# Sessions long enough that an estimate runs for minutes: one counted in
# cents, one beyond the cents bound (the float loop).
SLOW = (0.01, 10000, 5000, 9000, None, True)
SLOW_FLOAT = (0.01, 2 ** 39, 5000, 9000, None, True)


def stream_distance(before, after):
    """Outputs from state `before` to `after`, or -1 if not on its stream."""
    return native_test.outputs_between(before[1], after[1], 10 ** 9)


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs interval timers")
@pytest.mark.parametrize("slow", [SLOW, SLOW_FLOAT])
def test_ctrl_c_interrupts_promptly_and_hands_back_the_state(slow, bind_random):
    random.seed(8)
    start = random.getstate()
    bind_random(random)

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    old = signal.signal(signal.SIGALRM, interrupt)
    try:
        # Repeated: one landing in another library's finalizer is lost there.
        with collector_off():
            signal.setitimer(signal.ITIMER_REAL, 0.05, 0.1)
            t0 = time.perf_counter()
            with pytest.raises(KeyboardInterrupt):
                Quadrill.Quadrill_Percentage(*slow)
            elapsed = time.perf_counter() - t0
            signal.setitimer(signal.ITIMER_REAL, 0)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    assert elapsed < 5  # the whole estimate would take minutes
    # The generator went on from where the native draws stopped.
    assert stream_distance(start, random.getstate()) > 0


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs interval timers")
def test_a_signal_handler_sees_and_keeps_the_live_generator(bind_random):
    """A handler that reseeds mid-estimate: the draws go on from its seed."""
    random.seed(9)
    bind_random(random)
    fired = []

    def reseed(signum, frame):
        if not fired:
            fired.append(random.getstate())
            random.seed(1234)
        else:
            raise KeyboardInterrupt

    old = signal.signal(signal.SIGALRM, reseed)
    try:
        with collector_off():
            signal.setitimer(signal.ITIMER_REAL, 0.05, 0.1)
            with pytest.raises(KeyboardInterrupt):
                Quadrill.Quadrill_Percentage(*SLOW)
            signal.setitimer(signal.ITIMER_REAL, 0)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    final = random.getstate()
    assert stream_distance(random.Random(9).getstate(), fired[0]) > 0  # seen mid-run
    assert stream_distance(random.Random(1234).getstate(), final) > 0


# Estimates and single sessions across the plan's forms, run in a fresh
# interpreter: the answers and the generator's final state.
COMPILATION_RUN = textwrap.dedent("""
    import contextlib, hashlib, io, random, sys
    import Quadrill
    Quadrill.random = random
    out = []
    for seed, args in ((1, (0.1, 100, 10, 50)), (2, (0.01, 1000, 5, 999)),
                       (3, (0.125, 100.005, 2.675, 33.335)), (4, (5, 1000, 200, 900))):
        random.seed(seed)
        with contextlib.redirect_stdout(io.StringIO()):
            out.append(Quadrill.Quadrill_Percentage(*args, "user", True))
        out.append(Quadrill.Quadrill_Simulator(*args))
        out.append(hashlib.sha256(repr(random.getstate()).encode()).hexdigest())
    for outputs in range(624 - 40, 624 + 3):  # NEAR_A_BLOCKS_END
        random.seed(5)
        for _ in range(outputs):
            random.getrandbits(32)
        out.append(Quadrill.Quadrill_Simulator(0.1, 100, 10, 50))
        out.append(random.getrandbits(32))
    print(repr(out))
""")


def run_with_sessions(compilation):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    env.pop("QUADRILL_NATIVE_ISA", None)
    if compilation:
        env["QUADRILL_NATIVE_ISA"] = compilation
    done = subprocess.run([sys.executable, "-c", COMPILATION_RUN], env=env, check=True,
                          capture_output=True, text=True, timeout=60)
    return done.stdout.strip().splitlines()[-1]


def test_both_compilations_of_the_sessions_draw_alike():
    # The cents sessions are compiled twice, and the one for processors with
    # fast bit scatter and gather is chosen at load (when this machine has
    # one); the environment can keep the baseline. Both must give the same
    # answers and leave the same generator state.
    assert run_with_sessions("baseline") == run_with_sessions(None)


def flipped_bits(draw, calls):
    """getrandbits with the lowest bit of every draw flipped (still within
    k bits), counting its calls."""
    def bits(*args):
        calls[0] += 1
        return draw(*args) ^ 1
    return bits


def run_both(monkeypatch, bind, seed, calls):
    """(answer, generator state, draws through getrandbits) of the engine
    and of the model, each with the `random` that bind(seed) makes."""
    outcomes = []
    for module in (Quadrill, quadrill_model):
        binding, state = bind(seed)
        monkeypatch.setattr(module, "random", binding)
        calls[0] = 0
        answer = module.Quadrill_Simulator(0.1, 100, 10, 50)
        outcomes.append((answer, state(), calls[0]))
    return outcomes


def module_random(seed):
    random.seed(seed)
    return random, random.getstate


@pytest.mark.parametrize("where", ["python class", "instance of a namespace",
                                   "instance of the module"])
def test_a_replaced_getrandbits_takes_the_exact_path(monkeypatch, where):
    import _random
    calls = [0]
    if where == "python class":
        # random.Random's own attribute, found before the C class's.
        monkeypatch.setattr(random.Random, "getrandbits",
                            flipped_bits(_random.Random.getrandbits, calls))
        bind = module_random
    elif where == "instance of the module":
        shared = random.shuffle.__self__
        monkeypatch.setattr(shared, "getrandbits", flipped_bits(shared.getrandbits, calls),
                            raising=False)
        bind = module_random
    else:
        def bind(seed):
            rng = random.Random(seed)
            rng.getrandbits = flipped_bits(rng.getrandbits, calls)
            return types.SimpleNamespace(shuffle=rng.shuffle, choice=rng.choice), rng.getstate
    for seed in range(10):
        engine, model = run_both(monkeypatch, bind, seed, calls)
        assert engine[2] > 0, seed
        assert engine == model, seed
