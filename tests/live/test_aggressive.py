"""The "Agressive" progression on scripted stand-ins: call sequences,
stakes and bookings of the worked examples."""

import pytest

import Spinwright as sw
from live_helpers import (C, CORNERS, MISS, WIN4, WIN5, WIN6, opened, placement, read, refresh,
                          repeat, double, scripted)
from live_helpers import Q, live  # noqa: F401  (fixtures)


def test_worked_example_base_unit_010(live):
    # Three losses, a first six-corner win below the mark (99.20), a repeat
    # of the same 4.80 stake that wins and ends the progression at 101.60.
    live.results(MISS, MISS, MISS, WIN6, WIN6)
    assert live.play(goal=1.5, liveStats=True) is None

    after_setup = live.calls()[live.names().index("keep_alive") + 1:]
    expected = (
        opened() + placement(0.1, 100, CORNERS[:4]) + read()
        + refresh([0], [100], 0.4)
        + opened() + repeat() + double() + read()
        + refresh([0, 1], [100, 99.6], 0.8)
        + opened() + repeat() + [("sleep", (0.1,))] + placement(0.2, 98.8, [25])
        + double() + read()
        + refresh([0, 1, 2], [100, 99.6, 98.8], 2.0)
        + opened() + repeat() + [("sleep", (0.1,))] + placement(0.4, 96.8, [31])
        + double() + read()
        + refresh([0, 1, 2, 3], [100, 99.6, 98.8, 96.8], 4.8)
        # level 4 again after a win below the mark: repeat press only
        + opened() + repeat() + [("sleep", (0.1,))] + read()
        + refresh([0, 1, 2, 3, 4], [100, 99.6, 98.8, 96.8, 99.2], 4.8)
        + refresh([0, 1, 2, 3, 4, 6], [100, 99.6, 98.8, 96.8, 99.2, 101.6], 0)
    )
    assert after_setup[:len(expected)] == expected
    assert live.record()[6:8] == [101.6, "Won"]
    # One corner draw: the corners stay for the whole progression.
    assert (live.random.shuffles, live.random.choices) == (1, 6)
    # The graph gets the session's own two lists every time.
    lists = live.graph().lists
    assert all(sp is lists[1][0] and ba is lists[1][1] for sp, ba in lists[1:])


def test_four_losses_then_level5_doubles(live):
    # 92.00 after four losses; the fifth bet stakes 9.60 by repeat and
    # double; its loss leaves 82.40 and the 19.20 of level 6 breaks the
    # loss limit of 80.
    live.results(MISS, MISS, MISS, MISS, MISS)
    live.play(max_loss=20, liveStats=True)
    assert live.stakes()[:5] == [0.4, 0.8, 2.0, 4.8, 9.6]
    rounds = split_rounds(live.calls())
    assert rounds[4] == opened() + repeat() + double() + read()
    assert rounds[5] == opened()  # refused: nothing clicked, nothing booked
    rec = live.record()
    assert rec[6:8] == [82.4, "Lost"]


def split_rounds(calls):
    """Calls grouped per opened round (from each can_I_bet that opens one)."""
    rounds, cur = [], None
    for i, (name, args) in enumerate(calls):
        opening = name == "can_I_bet" and not (i and calls[i - 1][0] == "bet_time_closed")
        if opening:
            cur = []
            rounds.append(cur)
        if name in ("update_graph", "keep_alive", "format_time"):
            cur = None
        if cur is not None:
            cur.append((name, args))
    return rounds


def test_level3_win_resets_and_raises_mark(live):
    # 100 - 0.40 - 0.80 - 2.00 + 3.60 = 100.40, back to level 1 with new
    # corners; the next level-1 bet stakes 0.40 again.
    live.results(MISS, MISS, WIN5, WIN4)
    live.play(goal=0.8)
    assert live.calls("click_at_base_unit")[-1][1][4] == 100.4
    assert live.record()[6:8] == [100.9, "Won"]
    assert live.random.shuffles == 2


def test_six_corner_loss_after_a_win_below_the_mark(live):
    # 99.20 after the level-4 win; the repeated 4.80 loses (94.40) and the
    # next bet doubles at level 5: 2**4 * 6 * 0.1 = 9.60. Its win pays
    # round(9 * 16 * 0.1, 2) = 14.40: 99.20, still below the mark, so the
    # 9.60 is repeated once more, and that win (104.00) ends the session.
    live.results(MISS, MISS, MISS, WIN6, MISS, WIN6, WIN6)
    live.play(goal=4, liveStats=True)
    rounds = split_rounds(live.calls())
    assert rounds[4] == opened() + repeat() + [("sleep", (0.1,))] + read()
    assert rounds[5] == opened() + repeat() + double() + read()
    assert rounds[6] == opened() + repeat() + [("sleep", (0.1,))] + read()
    assert live.stakes() == [0.4, 0.8, 2.0, 4.8, 4.8, 9.6, 9.6, 0]
    assert live.graph().calls[-3][1][2][-3:] == [94.4, 99.2, 104.0]
    assert live.record()[6:8] == [104.0, "Won"]


def test_corner_limit_stops_at_level3(live):
    sw.respond("max_bets", [5, 5, 5, 0.3])
    live.results(MISS, MISS)
    live.play()
    rounds = split_rounds(live.calls())
    assert len(rounds) == 3 and rounds[2] == opened()
    assert live.names()[-4:] == ["save_balance", "save_balance", "save_data", "send_email"]
    # 98.80 - 2.00 is below 100, so the refused 2.00 reads as a loss.
    assert live.record()[6:8] == [98.8, "Lost"]


@pytest.mark.parametrize("casino, waits", [
    ("Stake_us", [0.1, 0.4, 0.01, 0.5]),
    ("Casino", [0.1, 0.01, 0.2]),
])
def test_level3_waits_by_casino(live, casino, waits):
    live.results(MISS, MISS, WIN5)
    live.play(casino=casino, goal=0.3)
    names = live.calls()
    third = [i for i, (n, _) in enumerate(names) if n == "click_at_repeat"][1]
    end = next(i for i in range(third, len(names)) if names[i][0] == "click_at_double")
    assert [a[0] for n, a in names[third:end] if n == "sleep"] == waits


def test_chips_go_round_the_corners(live):
    sw.respond("find_best_combination", lambda *a: {0.5: 1, 0.1: 2})
    live.results(WIN4)
    live.play(goal=0.5)
    seq = live.calls("click_at_base_unit", "click_on_square")
    assert seq == [("click_at_base_unit", C + ("USD", 0.5, 100, 100, "v1"))] \
        + [("click_on_square", C + (n,)) for n in CORNERS[:4]] \
        + [("click_at_base_unit", C + ("USD", 0.1, 100, 100, "v1"))] \
        + [("click_on_square", C + (n,)) for n in CORNERS[:4] * 2]


@pytest.mark.parametrize("mapping, error", [
    ({0.1: 1.0}, TypeError),           # a count must be a whole number
    ([(0.1, 1, 2)], AttributeError),   # not a mapping
])
def test_bad_chip_mapping_ends_the_session(live, mapping, error):
    sw.respond("find_best_combination", lambda *a: mapping)
    live.results(WIN4)
    with pytest.raises(error):
        live.play()
    assert "save_data" not in live.names()


def test_int_base_unit_stays_int(live):
    live.results(MISS, WIN4)
    live.play(base_unit=1, goal=5)
    unit, balance = live.calls("click_at_base_unit")[0][1][3:5]
    assert (unit, balance) == (1, 100) and type(unit) is int and type(balance) is int
    rec = live.record()
    # 100 - 4 - 8 + 18 = 106, an int throughout.
    assert rec[6] == 106 and type(rec[6]) is int


def test_closed_round_still_reads_a_result(live):
    # The round opening says no: no point, no click, yet the result read in
    # the same pass is booked as a level-1 win.
    sw.respond("can_I_bet", scripted([False, True]))
    live.results(WIN4)
    live.play(goal=0.5)
    assert "click_at" not in live.names()
    sp, ba = live.calls("save_balance")
    assert sp[1][0] == [2] and ba[1][0] == [100.9]


def test_unread_result_redraws_corners_at_level1(live):
    sw.respond("bet_time_closed", scripted([False, True]))
    live.results(WIN4)
    live.play(goal=0.05)
    assert (live.random.shuffles, live.random.choices) == (2, 12)
    assert live.record()[6] == 100.1  # two level-1 bets, one win


def test_screen_centre_uses_true_division(live, monkeypatch):
    import pyautogui
    monkeypatch.setattr(pyautogui, "screen", (1365, 767))
    live.results(WIN4)
    live.play(goal=0.5)
    assert live.calls("click_at")[0] == ("click_at", (682.5, 383.5))
