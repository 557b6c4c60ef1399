"""A native session handed to the exact path midway draws, from the hand-over
on, exactly what the exact path alone draws at that point: the same calls of
`random`'s methods with the same arguments, in the same order. The corners
the session stood on, its break-even mark and its level are then the exact
path's own (a wrong one shows in the calls long before the answer and the
generator's final state, which re-synchronise)."""
import os
import random
import signal
import sys

import pytest

import Quadrill
from random_standins import Delegate

pytestmark = pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs interval timers")

# Sessions of a few thousand rounds, in the forms of the native ledger:
# cents, cents of an int balance, doubles.
SESSIONS = [
    (0.01, 10 ** 4, 2 ** 39, 10 ** 4),
    (1, 10 ** 7, 2 ** 39, 10 ** 7),
    (0.05, 10 ** 5, 2 ** 39, 10 ** 5),
]
# Four seeds in the quick run, eight when the reliability set runs with more fuzzing.
SEEDS = range(1, 9 if os.environ.get("QUADRILL_FUZZ_PROFILE") else 5)


class Logging(Delegate):
    """`random` through Python code, each call logged with its argument as
    passed and its outcome."""

    def __init__(self, rng):
        super().__init__(rng)
        self.log = []

    def shuffle(self, x):
        before = list(x)
        r = super().shuffle(x)
        self.log.append(("shuffle", before, list(x)))
        return r

    def choice(self, seq):
        r = super().choice(seq)
        self.log.append(("choice", seq if isinstance(seq, range) else list(seq), r))
        return r


@pytest.mark.parametrize("args", SESSIONS)
def test_the_calls_after_a_hand_over_are_the_exact_paths_own(args, monkeypatch):
    exact = {}
    for seed in SEEDS:
        random.seed(seed)
        alone = Logging(random._inst)
        monkeypatch.setattr(Quadrill, "random", alone)
        exact[seed] = Quadrill.Quadrill_Simulator(*args), alone.log
    delegate = None

    def rebind(signum, frame):
        Quadrill.random = delegate

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)  # a turn, and a look for signals, every 2048 rounds
    old = signal.signal(signal.SIGALRM, rebind)
    mixed = 0
    try:
        for seed in SEEDS:
            answer, log = exact[seed]
            random.seed(seed)
            monkeypatch.setattr(Quadrill, "random", random)  # the native path's
            delegate = Logging(random._inst)
            signal.setitimer(signal.ITIMER_REAL, 0.0002 * (1 + seed % 4))
            got = Quadrill.Quadrill_Simulator(*args)
            signal.setitimer(signal.ITIMER_REAL, 0)
            after = delegate.log
            assert got == answer, seed
            assert len(after) <= len(log), seed
            if after:
                assert after == log[len(log) - len(after):], seed
            mixed += 0 < len(after) < len(log)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
        sys.setswitchinterval(interval)
    assert mixed >= len(SEEDS) // 2, "sessions were not handed over midway"
