"""Both modules under many threads in one process: estimates and simulations
drawing from the one shared generator while another thread reseeds it,
stake look-ups, and the installer rewriting files of its own. Each thread's
answers must stay well formed, the installer's files exact, and the
generator usable afterwards; the sanitizer build checks the memory."""
import os
import random
import sys
import threading

import pytest

import Quadrill
from installer_support import inst  # noqa: F401  (inst is a fixture)


@pytest.fixture
def fast_switching():
    """Threads change hands every few microseconds: more interleavings."""
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)
    yield
    sys.setswitchinterval(old)


def run_threads(workers, seconds_limit=60):
    errors = []

    def guarded(fn):
        def run():
            try:
                fn()
            except BaseException as e:  # reported below
                errors.append(e)
        return run
    threads = [threading.Thread(target=guarded(w)) for w in workers]
    for t in threads:
        t.start()
    for t in threads:
        t.join(seconds_limit)
        assert not t.is_alive(), "a thread did not finish"
    if errors:
        raise errors[0]


def test_engine_and_installer_share_a_process(inst, tmp_path, fast_switching, monkeypatch,
                                              capsys):
    monkeypatch.setattr(Quadrill, "random", random)
    random.seed(1)
    stop = threading.Event()
    answers = {"simulate": [], "estimate": [], "ladder": []}

    def simulate(args):
        def work():
            for _ in range(300):
                answers["simulate"].append(Quadrill.Quadrill_Simulator(*args))
        return work

    def estimate():
        for _ in range(2):
            answers["estimate"].append(Quadrill.Quadrill_Percentage(1, 100, 5, 20, "u", True))

    def ladder():
        for level in range(1, 400):
            stake = Quadrill.bet_amount_per_level(level % 60, 0.1)
            answers["ladder"].append(Quadrill.nearest_level(stake + 0.01, 0.1))

    def reseed():
        n = 0
        while not stop.is_set() and n < 20000:
            random.seed(n)
            n += 1

    def install(k):
        path = tmp_path / f"page{k}.html"

        def work():
            for i in range(30):
                path.write_text("A\nT\nB\nm {\n}\n")
                inst.add_code_after_two_lines(str(path), f"X{i}\n", "T")
                inst.delete_blocks_from_js_file(str(path), ["m"])
                assert path.read_text() == f"A\nT\nB\nX{i}\n"
        return work

    workers = [simulate((0.1, 100, 10, 50)), simulate((1, 100.5, 5, 30)),
               simulate((0.5, 2.0 ** 39, 3, 2.0 ** 30)), simulate((2, 100, 6, 1000.0)),
               estimate, estimate, ladder, ladder, install(0), install(1), install(2)]
    reseeder = threading.Thread(target=reseed)
    reseeder.start()
    try:
        run_threads(workers)
    finally:
        stop.set()
        reseeder.join()
    assert len(answers["simulate"]) == 1200 and set(answers["simulate"]) <= {"yes", "no"}
    assert len(answers["estimate"]) == 4
    for pct in answers["estimate"]:
        assert type(pct) is float and 0 <= pct <= 100 and round(pct, 2) == pct
    assert all(type(level) is int and level >= 1 for level in answers["ladder"])
    assert capsys.readouterr().out == ""
    assert sorted(os.listdir(tmp_path)) == ["page0.html", "page1.html", "page2.html"]
    # The generator is whole: seeding it again gives its usual sequence.
    random.seed(5)
    expected = random.Random(5).random()
    assert random.random() == expected
