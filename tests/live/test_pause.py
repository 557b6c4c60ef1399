"""Scheduled pauses: when they start, the countdown in the live window,
the anti-idle bets and the return to the table."""

import pytest

import Spinwright as sw
from live_helpers import (C, MISS, WIN4, WIN6, Q, live, centre_clicks, scripted)  # noqa: F401


def labels(live):
    return [c[1][0] for c in live.graph().calls if c[0] == "update_graph"]


def pause_block(calls):
    """From the pause's chip selection to the end of its re-sync."""
    start = next(i for i, c in enumerate(calls) if c[0] == "get_base_units")
    end = next(i for i in range(start, len(calls))
               if calls[i][0] in ("click_at_repeat", "find_best_combination"))
    return calls[start:end]


def test_interval_3_of_2_minutes(live):
    live.results(MISS, MISS, MISS, WIN6, WIN6)
    live.play(number=[3, 2, "Agressive"], goal=1.5, liveStats=True)
    block = pause_block(live.calls())
    ticks = ["Pause: %02d:%02d" % divmod(120 - i, 60) for i in range(120)]
    assert ticks[0] == "Pause: 02:00" and ticks[-1] == "Pause: 00:01"
    countdown = []
    for t in ticks:
        countdown += [("update_graph", (t, [0, 1, 2, 3], [100, 99.6, 98.8, 96.8], 2.0)),
                      ("keep_alive", ()), ("sleep", (0.8,))]
    assert block == (
        [("get_base_units", C + ("USD",)),
         ("click_at_base_unit", C + ("USD", 0.1, 96.8, 100, "v1"))]
        + countdown
        + [("update_graph", ("Quadrill", [0, 1, 2, 3], [100, 99.6, 98.8, 96.8], 2.0)),
           ("keep_alive", ()),
           ("bet_time_closed", C), ("can_I_bet", C)] + centre_clicks())
    # One pause only (after the 3rd loss), and no anti-idle check in it.
    assert sum(1 for n in live.names() if n == "get_base_units") == 1
    assert live.names().count("is_light") == 1  # the set-up's
    assert live.record()[6:8] == [101.6, "Won"]


def test_countdown_stake_is_not_rounded(live):
    # Interval 2: pauses before the bets after the 2nd and 4th losses. The
    # pause shows bet_amount as it is (48 * 0.1 = 4.800000000000001), the
    # refresh after a result shows it rounded.
    live.results(MISS, MISS, MISS, MISS, WIN6, WIN6, WIN4)
    live.play(number=[2, 1, "Agressive"], goal=2, liveStats=True)
    stakes = {c[1][3] for c in live.graph().calls
              if c[0] == "update_graph" and c[1][0].startswith("Pause: ")}
    assert stakes == {0.8, 48 * 0.1}
    assert 48 * 0.1 != 4.8 and 4.8 in live.stakes()
    assert labels(live).count("Pause: 01:00") == 2


@pytest.mark.parametrize("casino, table", [
    ("Stake_us", "Table"),
    ("Casino", "Pragmatic Roulette Classic"),
    ("Casino", "Instant Roulette"),
])
def test_ten_minute_pause_without_anti_idle(live, casino, table):
    sw.respond("is_light", scripted([False] + [True] * 1000))
    live.results(MISS, WIN4, WIN4)
    live.play(casino=casino, table=table, number=[1, 10, "Agressive"], goal=0.5,
              liveStats=True)
    assert labels(live).count("Quadrill") == 5  # set-up, end of pause, 2 refreshes, end
    assert sum(1 for x in labels(live) if x.startswith("Pause: ")) == 600
    assert live.names().count("is_light") == 1
    assert "click_on_black" not in live.names()
    block = pause_block(live.calls())
    if table == "Instant Roulette":
        assert block[-4:] == [("keep_alive", ())] + centre_clicks()
    else:
        assert block[-6:] == [("keep_alive", ()), ("bet_time_closed", (casino, table)),
                              ("can_I_bet", (casino, table))] + centre_clicks()


def test_anti_idle_bets_at_ticks_301_and_400(live):
    def light(casino, table):
        tick = sum(1 for n, a, _ in sw.calls
                   if n == "update_graph" and a[0].startswith("Pause: "))
        return 290 <= tick <= 320 or tick >= 400

    sw.respond("is_light", light)
    live.results(MISS, WIN4, WIN4)
    live.play(number=[1, 10, "Agressive"], goal=0.5, liveStats=True)
    calls = live.calls()
    at = []
    for i, (n, a) in enumerate(calls):
        if n == "click_on_black":
            at.append(sum(1 for m, b in calls[:i] if m == "update_graph"
                          and b[0].startswith("Pause: ")))
            assert calls[i:i + 3] == [("click_on_black", C), ("sleep", (0.2,)),
                                      ("click_at_undo", C + (99.6, 100))]
    assert at == [301, 400]
    assert live.names().count("is_light") == 1 + (600 - 301)


def test_pause_without_live_stats_costs_no_time(live):
    live.results(MISS, WIN4, WIN4)
    live.play(number=[1, 10, "Agressive"], goal=0.5)
    block = pause_block(live.calls())
    assert block == [("get_base_units", C + ("USD",)),
                     ("click_at_base_unit", C + ("USD", 0.1, 99.6, 100, "v1")),
                     ("bet_time_closed", C), ("can_I_bet", C)] + centre_clicks()


def test_interval_0_never_pauses(live):
    # An interval of 0 is never used as a divisor.
    live.results(MISS, MISS, MISS, MISS, WIN6, WIN6, WIN4)
    live.play(number=[0, 5, "Agressive"], goal=2, liveStats=True)
    assert "get_base_units" not in live.names()


def test_pause_length_must_be_whole(live):
    live.results(MISS)
    with pytest.raises(TypeError, match="'float' object cannot be interpreted as an integer"):
        live.play(number=[1, 1.5, "Agressive"], liveStats=True)
    assert "save_data" not in live.names()
