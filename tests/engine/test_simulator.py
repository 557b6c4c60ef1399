"""Quadrill_Simulator: draw-for-draw agreement with the plain Python model,
scripted sessions, the endless-session guard, numeric types and errors."""

import contextlib
import gc
import operator
import random
import signal
import time
import types
from decimal import Decimal
from fractions import Fraction

import pytest

import Quadrill
import quadrill_model

INF = float("inf")
NAN = float("nan")


class RecordingRandom:
    """A seeded generator behind plain Python methods: the native path never
    takes it, and every draw is logged so two runs can be compared."""

    def __init__(self, seed):
        self.gen = random.Random(seed)
        self.log = []

    def shuffle(self, x):
        self.gen.shuffle(x)
        self.log.append(("shuffle", list(x)))

    def choice(self, seq):
        value = self.gen.choice(seq)
        self.log.append(("choice", type(seq).__name__, value))
        return value

    def state(self):
        return self.gen.getstate()


class ScriptedRandom:
    """Corners in table order, each pair's lower corner, spins from a script:
    1 hits corners 1-4, 25 only corner 5, 31 only corner 6, 0 nothing."""

    def __init__(self, spins):
        self.spins = list(spins)
        self.shuffles = 0
        self.spun = 0

    def shuffle(self, x):
        self.shuffles += 1

    def choice(self, seq):
        if isinstance(seq, tuple):
            return seq[0]
        assert list(seq) == list(range(37))
        assert self.spins, "the session spun more often than scripted"
        self.spun += 1
        return self.spins.pop(0)


def outcome(fn, args):
    try:
        return ("returned", fn(*args))
    except Exception as exc:  # the comparison is the point
        return ("raised", type(exc), str(exc))


def play_both(monkeypatch, args, make_random):
    """Runs the engine and the model on two equal generators."""
    results = []
    for module, fn in ((Quadrill, Quadrill.Quadrill_Simulator),
                       (quadrill_model, quadrill_model.Quadrill_Simulator)):
        rng = make_random()
        monkeypatch.setattr(module, "random", rng)
        results.append((outcome(fn, args), rng))
    return results


AGREEMENT_CASES = {
    "int": (1, 100, 50, 100),
    "float": (1.0, 100.0, 50.0, 100.0),
    "small float": (0.5, 37.5, 12.25, 30),
    "three decimals": (0.126, 100, 20, 50),
    "amounts rounded at set-up": (1, 100.004, 49.996, 99.999),
    "goal reached by one hit": (1, 100, 5, 100),
    "stake lands on the floor": (1, 100, 50, 4),
    "max loss below first stake": (1, 100, 50, 3),
    "goal zero": (1, 100, 0, 100),
    "goal negative": (1, 100, -3, 100),
    "deep pockets": (1, 100_000, 200, 100_000),
    "big float unit": (25.0, 1000.0, 500.0, 1000.0),
    "decimal": (Decimal("0.5"), Decimal("100"), Decimal("20"), Decimal("50")),
    "fraction": (Fraction(1, 8), Fraction(100), Fraction(10), Fraction(40)),
    "bool unit": (True, 100, 5, 100),
    "negative unit": (-1, 100, 50, 100),
    "stake rounds to zero, payout does not": (0.004, 100, 0.2, 100),
    "payout moves only from level 2": (0.0004, 100, 0.02, 100),
    "nan unit": (NAN, 100, 50, 100),
    "nan balance": (1, NAN, 50, 100),
    "nan goal": (1, 100, NAN, 100),
    "infinite balance": (1, INF, 50, 100),
    "infinite unit": (INF, 100, 50, 100),
    "minus infinite unit": (-INF, 100, 50, 100),
    "minus infinite max loss": (1, 100, 50, -INF),
    "zero unit, floor above balance": (0, 100, 50, -5),
    "zero unit, goal zero": (0, 100, 0, 100),
    "decimal infinity cannot be rounded": (Decimal(1), 100, 50, Decimal("Infinity")),
    "decimal nan floor": (Decimal(1), Decimal(100), Decimal(50), Decimal("NaN")),
    # An infinite goal with a floor: the house's edge ends it there.
    "infinite goal": (1, 100, INF, 50),
    "infinite goal, float unit": (0.5, 100.0, INF, 30.0),
    "infinite goal, fraction unit": (Fraction(1, 4), Fraction(100), INF, Fraction(20)),
    "infinite balance and goal": (1, INF, INF, 50),
    "infinite goal, unit rounded up": (0.126, 100, INF, 20),
    "infinite goal, decimal unit": (Decimal("0.5"), 100, INF, 20),
    # The check cannot round these; the session fails at its own place.
    "unit without round, infinite goal": (None, 100, INF, 100),
    "str unit, no floor": ("1", 100, 50, -INF),
}


@pytest.mark.parametrize("args", AGREEMENT_CASES.values(), ids=AGREEMENT_CASES.keys())
def test_engine_and_model_agree_draw_for_draw(monkeypatch, args):
    for seed in range(40):
        (engine, e_rng), (model, m_rng) = play_both(
            monkeypatch, args, lambda: RecordingRandom(seed))
        assert engine == model, seed
        assert e_rng.log == m_rng.log, seed
        assert e_rng.state() == m_rng.state(), seed


@pytest.mark.parametrize("args", [
    (1, 100, 50, 100), (0.126, 100, 20, 50), (0.5, 50.0, 25, 50), (1, 100, 5, 100),
    (1, 100, 50, 4), (1, 100, 50, 3), (1, 100, 0, 100), (0.004, 100, 0.2, 100),
    (-1, 100, 50, 100), (0.0089, 100, 0.01, 100), (25.0, 1000.0, 500.0, 1000.0),
    (True, 100, 5, 100), (1, 100_000, 200, 100_000), (2, 100.004, 49.996, 99.999),
    (NAN, 100, 50, 100), (1, INF, 50, 100), (INF, 100, 50, 100), (-INF, 100, 50, 100),
])
def test_module_random_agrees_with_model(args):
    # With the interpreter's own generator (whichever path the engine takes).
    for seed in range(200):
        random.seed(seed)
        engine = Quadrill.Quadrill_Simulator(*args)
        engine_state = random.getstate()
        random.seed(seed)
        model = quadrill_model.Quadrill_Simulator(*args)
        assert (engine, engine_state) == (model, random.getstate()), seed


def test_same_seed_same_session():
    answers = []
    for _ in range(2):
        random.seed(12345)
        answers.append([Quadrill.Quadrill_Simulator(0.5, 100, 30, 60) for _ in range(50)]
                       + [random.getstate()])
    assert answers[0] == answers[1]


SCRIPTED = {
    # spins, args, answer, corner draws
    "first spin hits the goal exactly": ([1], (1, 100, 5, 100), "yes", 1),
    "win at level 2 resets": ([0, 1], (1, 100, 6, 100), "yes", 1),
    "corner 5 counts from level 3 only": ([25, 25, 25], (1, 100, 4, 100), "yes", 1),
    "corner 6 is a miss at level 3": ([0, 0, 31, 1, 1], (1, 100, 16, 200), "yes", 1),
    # B-4, B-12, B-32, B-8 (below the mark: play 48 again), B+16: reset
    "level 4 needs the break-even mark": ([0, 0, 0, 31, 31], (1, 100, 16, 200), "yes", 1),
    "a reset draws new corners": ([0, 0, 0, 31, 31, 1], (1, 100, 17, 200), "yes", 2),
    # 0.0089 stakes from 0.01 and pays round(0.6408, 2) = 0.64 at level 4:
    # 99.68 - 0.48 + 0.64 = 99.84, then 99.36 + 0.64 = 100.0, exactly the mark
    "reaching the mark exactly resets": ([0, 0, 0, 31, 31, 1], (0.0089, 100, 0.01, 100), "yes", 2),
    # a miss after a repeated stake doubles again: 44, then 96 at level 5
    "repeat then double": ([0, 0, 0, 31, 0, 31, 31], (1, 100, 40, 1000), "yes", 1),
    # 368 lost over six levels; 632 - 384 lands one below the floor of 249
    "zero is a miss at every level": ([0] * 6, (1, 1000, 50, 751), "no", 1),
    "stake lands exactly on the floor": ([0], (1, 100, 50, 4), "no", 1),
    "max loss below the first stake": ([], (1, 100, 50, 3), "no", 1),
    "goal zero draws nothing": ([], (1, 100, 0, 100), "yes", 0),
    # eight misses (1520 lost), then 1536 at level 9 pays 2304 twice
    "level 9 recovers": ([0] * 8 + [31, 31], (1, 10000, 16, 10000), "yes", 1),
    "level 9 stake exactly on the floor": ([0] * 9, (1, 10000, 16, 3056), "no", 1),
    "level 9 stake below the floor": ([0] * 8, (1, 10000, 16, 3055), "no", 1),
    "level 12 with a float unit": ([0] * 11 + [31, 31], (0.5, 10000.0, 1, 100000), "yes", 1),
    # 0.126: stakes from 0.13 (0.52), payouts from 0.126 (1.13): 99.48 + 1.13
    "three-decimal unit": ([1], (0.126, 100, 0.61, 100), "yes", 1),
    "three-decimal unit, a cent short": ([1, 0], (0.126, 100, 0.62, 0.6), "no", 2),
    # 0.0001: stakes 0, payouts 0 up to level 3, then 0.0072 rounds to 0.01
    "balance moved only by a level-4 hit": ([0, 0, 0, 1], (0.0001, 100, 0.01, 100), "yes", 1),
}


@pytest.mark.parametrize("spins, args, answer, draws", SCRIPTED.values(), ids=SCRIPTED.keys())
def test_scripted_sessions(monkeypatch, spins, args, answer, draws):
    for (result, rng) in play_both(monkeypatch, args, lambda: ScriptedRandom(spins)):
        assert result == ("returned", answer)
        assert (rng.shuffles, rng.spun, rng.spins) == (draws, len(spins), [])


def test_every_draw_looks_up_random_at_that_moment(monkeypatch):
    # A substitute that swaps itself for another one after the corner draw:
    # the spins must come from the second.
    second = ScriptedRandom([1])

    class First(ScriptedRandom):
        def choice(self, seq):
            value = super().choice(seq)
            if self.choice_count == 5:
                monkeypatch.setattr(Quadrill, "random", second)
            self.choice_count += 1
            return value

    first = First([])
    first.choice_count = 0
    monkeypatch.setattr(Quadrill, "random", first)
    assert Quadrill.Quadrill_Simulator(1, 100, 5, 100) == "yes"
    assert (first.shuffles, first.choice_count, second.spun) == (1, 6, 1)


@pytest.mark.parametrize("answer", ["yes", "no"])
def test_answer_is_a_plain_str(monkeypatch, answer):
    monkeypatch.setattr(Quadrill, "random", ScriptedRandom([1] if answer == "yes" else []))
    result = Quadrill.Quadrill_Simulator(1, 100, 5, 100 if answer == "yes" else 3)
    assert type(result) is str and result == answer


ENDLESS = {
    "zero": (0, 100, 50, 100),
    "float zero": (0.0, 100, 50, 100),
    "minus zero": (-0.0, 100, 50, 100),
    "decimal zero": (Decimal("0"), Decimal("100"), Decimal("50"), Decimal("100")),
    "fraction zero": (Fraction(0), 100, 50, 100),
    "false": (False, 100, 50, 100),
    "too small to pay at any level": (1e-320, 100, 50, 100),
    # Stakes 0, payouts from level 987 on: only 986 straight misses pay.
    "too small to pay at any reachable level": (1e-300, 100, 1, 50),
    # 1e300 - 0.4 == 1e300: the float absorbs every stake and payout.
    "a balance that absorbs every amount": (0.1, 1e300, 1e300, 1e300),
    "infinite goal, a balance that absorbs every amount": (0.1, 1e300, INF, 1e300),
    "zero with an infinite goal": (0, 100, INF, 100),
    "infinite goal, no floor": (1, 100, INF, INF),
    "infinite goal, nan floor": (0.5, 100.0, INF, NAN),
    "infinite goal, fraction unit, no floor": (Fraction(1, 4), 100, INF, INF),
    "infinite goal, negative unit": (-1, 100, INF, 100),
    # Stakes from 0.01 and payouts from 0.0149: a level-1 round wins 0.13
    # for 0.04 at 16/37, and the balance drifts away from the floor.
    "infinite goal, unit rounded down": (0.0149, 100, INF, 5),
    "infinite goal, fraction rounded down": (Fraction(149, 10000), 100, INF, 5),
    "infinite goal, zero stakes": (0.004, 100, INF, 100),
    "infinite max loss, fraction unit": (Fraction(1, 180), 100, 50, INF),
    "nan max loss, fraction unit": (Fraction(1, 180), 100, 50, NAN),
}


@pytest.mark.parametrize("args", [(1, 100, 50, INF), (1, 100, 50, NAN), (0.1, 100, 10, INF),
                                  (0.005, 100, 1, INF)])
def test_no_loss_limit_with_int_or_float_units_plays_as_written(monkeypatch, args):
    # Such a session ends: at the goal, or with the float stake's OverflowError.
    (engine, e_rng), (model, m_rng) = play_both(monkeypatch, args, lambda: RecordingRandom(11))
    assert engine == model
    assert e_rng.log == m_rng.log


@pytest.mark.parametrize("args", ENDLESS.values(), ids=ENDLESS.keys())
def test_endless_session_raises_before_any_draw(monkeypatch, args):
    (engine, e_rng), (model, m_rng) = play_both(monkeypatch, args, lambda: RecordingRandom(7))
    assert engine[:2] == ("raised", ValueError)
    assert engine == model
    assert e_rng.log == m_rng.log == []


@pytest.mark.parametrize("args, message", [
    ((0, 100, 50, 100), "base unit 0 makes every stake and every payout 0"),
    ((1, 100, INF, INF), "goal can never be reached"),
    ((-1, 100, INF, 100), "nothing else ends the session"),
    ((Fraction(1, 180), 100, 50, INF), "loss limit can never end the session"),
    ((1e-300, 100, 1, 50), "base unit 1e-300 no stake and no payout at any level a session "
                           "can reach moves the balance 100,"),
    ((0.1, 1e300, 1e300, 1e300), "moves the balance 1e\\+300, so the session would never end"),
])
def test_endless_session_message(args, message):
    with pytest.raises(ValueError, match=message):
        Quadrill.Quadrill_Simulator(*args)


@pytest.mark.parametrize("args, answer, draws", [
    ((0, 100, 0, 100), "yes", 0),        # never plays
    ((0, 100, 50, -5), "no", 7),         # ends at the first floor test
    ((1, 100, 50, -INF), "no", 7),
    ((INF, 100, 50, 100), "no", 7),
    ((1, INF, 50, 100), "yes", 0),
    ((1, NAN, 50, 100), "no", 0),
    ((1, 100, NAN, 100), "no", 0),
    ((NAN, 100, 50, 100), "no", 8),      # one spin leaves a NaN balance
])
def test_odd_amounts_keep_their_answer(monkeypatch, args, answer, draws):
    rng = RecordingRandom(3)
    monkeypatch.setattr(Quadrill, "random", rng)
    assert Quadrill.Quadrill_Simulator(*args) == answer
    assert len(rng.log) == draws


@pytest.mark.parametrize("args", [(1, 100, INF, 50), (0.1, 100, INF, 20.0),
                                  (Fraction(1, 10), 100, INF, 20), (2, 100, INF, 1000)])
def test_an_infinite_goal_ends_at_the_floor(monkeypatch, args):
    for seed in range(5):
        rng = RecordingRandom(seed)
        monkeypatch.setattr(Quadrill, "random", rng)
        assert Quadrill.Quadrill_Simulator(*args) == "no"
        assert rng.log[0][0] == "shuffle"


def test_an_infinite_goal_is_refused_exactly_where_the_model_refuses(monkeypatch):
    # Units whose rounding gives some level the player's edge are refused,
    # every other one plays to the floor.
    refused = 0
    for i in range(1, 301):
        args = (i / 2000, 100, INF, 3)
        (engine, e_rng), (model, m_rng) = play_both(
            monkeypatch, args, lambda: RecordingRandom(i))
        assert engine == model, args
        assert e_rng.log == m_rng.log, args
        refused += engine[0] == "raised"
    assert 0 < refused < 300


def test_zero_stake_unit_still_wins(monkeypatch):
    # 0.004 stakes 0 but pays 0.04 per level-1 hit: five hits reach 0.2.
    monkeypatch.setattr(Quadrill, "random", ScriptedRandom([1, 0, 1, 1, 1, 1]))
    assert Quadrill.Quadrill_Simulator(0.004, 100, 0.2, 100) == "yes"


@pytest.mark.parametrize("args", [
    ("1", 100, 50, 100),
    (None, 100, 50, 100),
    (1, "100", 50, 100),
    (1, 100, None, 100),
    (1, 100, 50, "100"),
    (1, 100, 50, None),
    (Decimal("1"), 100.0, 50, 100),
    (1, Decimal("100"), 50.0, 100),
    ([1], 100, 50, 100),
])
def test_wrong_types_raise_pythons_own_error(monkeypatch, args):
    (engine, e_rng), (model, m_rng) = play_both(monkeypatch, args, lambda: RecordingRandom(1))
    assert engine[:2] == ("raised", TypeError)
    assert engine == model
    assert e_rng.log == m_rng.log


@pytest.mark.parametrize("base_unit", [None, "1", [1], object()])
@pytest.mark.parametrize("goal, max_loss", [(5, 100), (INF, 100), (50, INF)])
def test_a_unit_that_cannot_be_rounded_fails_at_the_first_stake(monkeypatch, base_unit,
                                                                goal, max_loss):
    # First used at the stake, after the corner draw: one shuffle, six choices.
    rng = RecordingRandom(4)
    monkeypatch.setattr(Quadrill, "random", rng)
    with pytest.raises(TypeError, match="doesn't define __round__ method"):
        Quadrill.Quadrill_Simulator(base_unit, 100, goal, max_loss)
    assert [entry[0] for entry in rng.log] == ["shuffle"] + ["choice"] * 6


@pytest.mark.parametrize("name", ["Quadrill_Simulator", "Quadrill_Percentage",
                                  "Quadrill_Optimal_Base_Unit"])
@pytest.mark.parametrize("call", [
    lambda f: f(),
    lambda f: f(1, 2, 3),
    lambda f: f(*range(8)),
    lambda f: f(1, base_unit=1),
    lambda f: f(1, casino=1),
    lambda f: f(1, 2, 3, 4, 5, 6, 7, nope=1),
    lambda f: f(bogus=1),
], ids=["none", "three", "eight", "twice base_unit", "twice casino", "unexpected",
        "only unexpected"])
def test_argument_binding_matches_a_python_function(monkeypatch, capsys, name, call):
    import Spinwright

    Spinwright.reset()
    called = []
    # Nothing may run before the binding error: no host call, no print, no draw.
    monkeypatch.setattr(Quadrill, "random", types.SimpleNamespace(
        shuffle=called.append, choice=called.append))
    engine = outcome(call, [getattr(Quadrill, name)])
    model = outcome(call, [getattr(quadrill_model, name)])
    assert model[:2] == ("raised", TypeError)
    assert engine == model
    assert called == Spinwright.calls == []
    assert capsys.readouterr().out == ""


def test_keywords_bind_like_positions(monkeypatch):
    calls = [lambda f: f(1, 100, 50, 100),
             lambda f: f(goal=50, max_loss=100, base_unit=1, initial_balance=100),
             lambda f: f(1, 100, max_loss=100, goal=50)]
    sessions = []
    for call in calls:
        rng = RecordingRandom(99)
        monkeypatch.setattr(Quadrill, "random", rng)
        sessions.append((call(Quadrill.Quadrill_Simulator), rng.log))
    assert sessions[0] == sessions[1] == sessions[2]


def test_three_arguments_play_no_round(monkeypatch):
    rng = RecordingRandom(1)
    monkeypatch.setattr(Quadrill, "random", rng)
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'max_loss'"):
        Quadrill.Quadrill_Simulator(1, 100, 50)
    assert rng.log == []


@contextlib.contextmanager
def ctrl_c_after(seconds):
    """A real signal, delivered by the kernel while the engine runs C code
    (a thread could not get the GIL to send one), raising KeyboardInterrupt
    as Ctrl-C does."""
    if not hasattr(signal, "setitimer"):
        pytest.skip("needs an interval timer")
    # A signal that lands while a gc callback of another library runs Python
    # code is raised there and lost, as in any program: so the collector is
    # off while the signal is armed, and the signal repeats every 0.1 s.
    gc.collect()
    gc_was_enabled = gc.isenabled()
    gc.disable()
    previous = signal.signal(signal.SIGALRM, signal.default_int_handler)
    signal.setitimer(signal.ITIMER_REAL, seconds, 0.1)
    try:
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
        if gc_was_enabled:
            gc.enable()


def test_ctrl_c_stops_a_long_session(monkeypatch):
    # C-level draws, so only the simulator's own signal check can notice:
    # corners in table order, the higher of each pair, every spin 36, which
    # only corner 6 covers. Each progression gains 16; the goal takes about
    # ten seconds to reach, far longer than the interrupt needs.
    monkeypatch.setattr(Quadrill, "random", types.SimpleNamespace(shuffle=len, choice=max))
    start = time.monotonic()
    with ctrl_c_after(0.2), pytest.raises(KeyboardInterrupt):
        Quadrill.Quadrill_Simulator(1, 100, 16 * 10**6, 100)
    assert time.monotonic() - start < 3


@pytest.mark.parametrize("max_loss, answer", [(80, "yes"), (79, "no")])
def test_the_interrupted_session_plays_on(monkeypatch, max_loss, answer):
    # The substitute of the test above: each progression reaches 80 below
    # its start at level 4, then gains 16.
    for module in (Quadrill, quadrill_model):
        monkeypatch.setattr(module, "random", types.SimpleNamespace(
            shuffle=len, choice=operator.itemgetter(-1)))
        assert module.Quadrill_Simulator(1, 100, 48, max_loss) == answer
