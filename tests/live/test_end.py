"""Session end: the closing point, the four result texts, the duration,
the record and the report e-mail with its sender setting."""

import pytest

import Spinwright as sw
from live_helpers import C, MISS, WIN4, WIN5, Q, live  # noqa: F401

NONE_MODE = [0, 0, "none"]


@pytest.mark.parametrize("results, kwargs, final, text", [
    # No mode plays: a goal of 0 is reached at once, rule "Won" first.
    ([], dict(number=NONE_MODE, goal=0), 100, "Won"),
    ([], dict(number=NONE_MODE), 100, "Tied"),
    # The loss limit refuses the 4.80 of level 4 at 96.80.
    ([MISS] * 3, dict(max_loss=7), 96.8, "Lost"),
    # The corner limit refuses the 4.80 of level 4 (0.80 a corner): after
    # 24 wins and 3 losses 108.80 - 4.80 is not below 100.
    ([WIN4] * 24 + [MISS] * 3, dict(goal=20, max_bets=[0, 0, 0, 0.5]), 108.8, "Table Limit"),
    # ... and after 12 wins 102.80 - 4.80 is below 100.
    ([WIN4] * 12 + [MISS] * 3, dict(goal=20, max_bets=[0, 0, 0, 0.5]), 102.8, "Lost"),
])
def test_result_texts(live, results, kwargs, final, text):
    if "max_bets" in kwargs:
        sw.respond("max_bets", kwargs.pop("max_bets"))
    live.results(*results)
    live.play(**kwargs)
    assert live.record()[6:8] == [final, text]
    assert live.one("send_email")[0][3] == text


def test_record_and_report(live):
    assert live.play(number=NONE_MODE, base_unit=0.125, initial_balance=100.004,
                     goal=10.005, liveStats=True) is None
    assert live.names()[-8:] == ["update_graph", "keep_alive", "format_time", "save_balance",
                                 "save_balance", "save_data", "send_email", "run"]
    spins, balances = [c[1][0] for c in live.calls("save_balance")]
    assert (spins, balances) == ([1], [100.0])
    # The lists are the very objects the window received.
    graph = live.graph()
    assert graph.lists[-1][0] is spins and graph.lists[-1][1] is balances
    assert graph.calls[-3:] == [("update_graph", ("Quadrill", [1], [100.0], 0)),
                                ("keep_alive", ()), ("run", ())]
    # base_unit as passed, the other amounts rounded.
    assert live.record() == ["07/03/2025", "Casino", "Quadrill", 0.125, 100.0, 10.01, 100.0,
                             "Tied", "0s"]
    args, kwargs = live.one("send_email")
    assert args == C + ("player@example.com", "Tied", "USD", 0.125, 100.0, 100.0, 10.01,
                        "0s", "Quadrill")
    assert kwargs == {"from_addr": "support@quadrill.invalid"}


@pytest.mark.parametrize("env, sender", [
    (None, "support@quadrill.invalid"),
    ("", "support@quadrill.invalid"),
    ("help@casino-tools.example", "help@casino-tools.example"),
])
def test_support_address_setting(live, monkeypatch, env, sender):
    if env is not None:
        monkeypatch.setenv("QUADRILL_SUPPORT_EMAIL", env)
    live.play(number=NONE_MODE)
    assert live.one("send_email")[1] == {"from_addr": sender}


def test_three_level1_wins_reach_the_goal(live):
    live.results(WIN4, WIN4, WIN4)
    live.play(goal=1.5)
    spins, balances = [c[1][0] for c in live.calls("save_balance")]
    assert spins == [0, 1, 2, 4]
    assert balances == [100, 100.5, 101.0, 101.5]


def test_duration_is_truncated(live):
    times = iter([1000.0, 1059.9])
    live.clock.time = lambda: next(times)
    live.play(number=NONE_MODE)
    assert live.calls("format_time") == [("format_time", (59,))]


def test_failing_save_stops_the_report(live):
    def fail(record):
        raise OSError("disk full")

    sw.respond("save_data", fail)
    with pytest.raises(OSError, match="disk full"):
        live.play(number=NONE_MODE, liveStats=True)
    assert "send_email" not in live.names()
    assert ("run", ()) not in live.graph().calls


def test_without_window_nothing_is_drawn(live):
    live.results(MISS, WIN4, WIN4)
    live.play(goal=0.5, number=[1, 1, "Agressive"])
    assert not {"LiveGraph", "update_graph", "keep_alive", "run"} & set(live.names())


@pytest.mark.parametrize("mode, spins, final", [
    # Levels 1 and 2 lost (98.80); the level-3 stake of 2.00 on five corners
    # is 0.40 a corner, exactly the limit: played, won (100.40), and the
    # level-1 win after it reaches the goal.
    ("Agressive", [MISS, MISS, WIN5, WIN4], 100.9),
    # Levels 1 to 3 lost (98.40, level 2 repeating 0.40); the level-4 stake
    # of 2.00 on five corners is 0.40 a corner: played and won (100.00),
    # then a level-1 win.
    ("Conservative", [MISS, MISS, MISS, WIN5, WIN4], 100.5),
])
def test_a_stake_exactly_at_the_corner_limit_is_played(live, mode, spins, final):
    sw.respond("max_bets", [5, 5, 5, 0.4])
    live.results(*spins)
    live.play(goal=0.5, number=[0, 0, mode], liveStats=True)
    assert 2.0 in live.stakes()
    assert live.record()[6:8] == [final, "Won"]
