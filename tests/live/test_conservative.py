"""The "Conservative" progression: its ladder, the framed repeat presses,
and the recovery stake with doubled, repeated and partial bets."""

import pytest

import Spinwright as sw
from live_helpers import (C, CORNERS, MISS, WIN4, WIN6, Q, live, opened, placement, read,  # noqa: F401
                          repeat, double)

CONS = [0, 0, "Conservative"]


def partial_bet(amount, balance):
    """Six corners, one finished before the next, the chip chosen anew."""
    seq = [("find_best_combination", C + ("USD", amount, "v1"))]
    for n in CORNERS:
        seq += [("click_at_base_unit", C + ("USD", amount, balance, 100, "v1")),
                ("click_on_square", C + (n,)), ("sleep", (0.01,))]
    return seq


def bets(live):
    """(pre-bet balance, stake) of every bet, from the live graph."""
    refreshes = [c[1] for c in live.graph().calls
                 if c[0] == "update_graph" and c[1][0] == "Quadrill"][1:-1]
    return [(r[2][-1], r[3]) for r in refreshes]


def test_ladder_and_placements(live):
    # Unit 1 from 100: level 2 repeats the level-1 stake of 4 by the
    # repeat press alone, framed by 0.15 s waits; five corners at level 4.
    live.results(MISS, MISS, MISS, WIN4, WIN4)
    live.play(base_unit=1, number=CONS, goal=1, liveStats=True)
    calls = live.calls()
    body = [c for c in calls if c[0] not in ("update_graph", "keep_alive")]
    start = body.index(("can_I_bet", C))
    expected = (
        opened() + placement(1, 100, CORNERS[:4]) + read()
        + opened() + [("sleep", (0.15,))] + repeat() + [("sleep", (0.15,))] + read()
        + opened() + repeat() + double() + read()
        + opened() + [("sleep", (0.15,))] + repeat() + [("sleep", (0.15,))]
        + placement(2, 84, [25]) + double() + read()
    )
    assert body[start:start + len(expected)] == expected
    # A level-4 win gives back 36: 64 + 36 = 100, the mark is not moved; a
    # level-1 win then reaches 105.
    assert bets(live) == [(100, 4), (96, 4), (92, 8), (84, 20), (100, 4)]
    assert live.record()[6:8] == [105, "Won"]


@pytest.mark.parametrize("results, expected_bets, partial", [
    # First six-corner bet won (B - 12), then a partial bet of 4.0 per
    # corner that wins 36 and ends the progression at B.
    ([MISS] * 4 + [WIN6, WIN6, WIN4],
     [(100, 4), (96, 4), (92, 8), (84, 20), (64, 48), (88, 24.0), (100, 4)],
     (4.0, 88)),
    # The partial bet lost: 72 >= 24, so it is repeated and doubled to 48;
    # the win gives back 72 (B - 12) and a new partial bet of 4.0 follows.
    ([MISS] * 4 + [WIN6, MISS, WIN6, WIN6, WIN4],
     [(100, 4), (96, 4), (92, 8), (84, 20), (64, 48), (88, 24.0), (64.0, 48.0),
      (88.0, 24.0), (100.0, 4)],
     (4.0, 88.0)),
    # The first six-corner bet lost: 168 >= 48, doubled to 96; its win
    # leaves B - 36 and 72 < 96 gives a partial bet of 12.0 per corner.
    ([MISS] * 5 + [WIN6, WIN6, WIN4],
     [(100, 4), (96, 4), (92, 8), (84, 20), (64, 48), (16, 96), (64.0, 72.0), (100.0, 4)],
     (12.0, 64.0)),
])
def test_recovery_examples_unit_1(live, results, expected_bets, partial):
    live.results(*results)
    live.play(base_unit=1, number=CONS, goal=5, max_loss=1000, liveStats=True)
    assert bets(live) == expected_bets
    calls = live.calls()
    expected = partial_bet(*partial)
    assert any(calls[i:i + len(expected)] == expected for i in range(len(calls)))
    assert live.record()[6:8] == [105.0, "Won"]


def test_doubled_bet_uses_settle_delay_and_double(live):
    live.results(*([MISS] * 5 + [WIN6, WIN6, WIN4]))
    live.play(base_unit=1, number=CONS, goal=5, max_loss=1000, casino="Stake_us")
    calls = live.calls()
    sixth = [i for i, c in enumerate(calls) if c[0] == "click_at_repeat"][4]
    assert [c[0] for c in calls[sixth:sixth + 3]] == ["click_at_repeat", "sleep",
                                                     "click_at_double"]
    assert calls[sixth + 1] == ("sleep", (0.5,))


def level3_win():
    # Levels 1 and 2 lost, level 3 won: +0.10 with a unit of 0.05, and the
    # mark stays where it was.
    return [MISS, MISS, WIN4]


@pytest.mark.parametrize("results, goal, partial, final", [
    # difference 0.5: raw stake 0.17, remainder 0.07 -> raised to 0.2.
    (level3_win() + [MISS] * 4 + [WIN6, WIN6, WIN4], 0.3, 0.2, 100.35),
    # difference 1.3: stake 0.44, remainder 0.04 -> stays 0.44.
    (level3_win() * 5 + [MISS] * 5 + [WIN6, WIN6] + [WIN4] * 3, 0.75, 0.44, 100.77),
])
def test_partial_bet_hundredths(live, results, goal, partial, final):
    live.results(*results)
    live.play(base_unit=0.05, number=CONS, goal=goal, liveStats=True)
    amounts = [c[1][3] for c in live.calls("find_best_combination")]
    assert partial in amounts
    assert round(6 * partial, 2) in [round(s, 2) for _, s in bets(live)]
    assert live.record()[6:8] == [final, "Won"]


def test_partial_bet_tenths_for_unit_010(live):
    # Unit 0.1 uses h = 10. The missing amount is 100 - 98.8, which is
    # 1.2000000000000028 in binary: a third of it times 10 lies just above
    # 4, so the ceiling gives 0.5 per corner, as the interpreter computes it.
    live.results(*([MISS] * 4 + [WIN6, WIN6, WIN4]))
    live.play(base_unit=0.1, number=CONS, goal=0.5, liveStats=True)
    assert [c[1][3] for c in live.calls("find_best_combination")][-2:] == [0.5, 0.1]
    assert bets(live)[5] == (98.8, 3.0)
    assert live.record()[6:8] == [100.8, "Won"]


def test_corner_limit_at_level4_reads_table_limit(live):
    # Ten level-1 wins (150), three losses (134); the level-4 stake of 20
    # is 4.0 per corner, above the limit of 3.5: refused, and since
    # 134 - 20 is not below 100 the session reads "Table Limit".
    sw.respond("max_bets", [0, 0, 0, 3.5])
    live.results(*([WIN4] * 10 + [MISS] * 3))
    live.play(base_unit=1, number=CONS, goal=100)
    calls = live.calls()
    last_open = max(i for i, c in enumerate(calls) if c == ("can_I_bet", C)
                    and calls[i - 1][0] != "bet_time_closed")
    assert calls[last_open:last_open + 4] == opened()
    assert calls[last_open + 4][0] == "format_time"
    assert live.record()[6:8] == [134, "Table Limit"]


@pytest.mark.parametrize("mode", ["Agresive", "agressive", "conservative", "Conservative ", None])
def test_other_mode_texts_play_nothing(live, mode):
    live.play(number=[0, 0, mode])
    assert "can_I_bet" not in live.names()
    sp, ba = live.calls("save_balance")
    assert (sp[1][0], ba[1][0]) == ([1], [100])
    assert live.record()[7] == "Tied"


def chip_amounts(live):
    """The amounts the chip mapping was asked for, in order."""
    return [c[1][3] for c in live.calls("find_best_combination")]


@pytest.mark.parametrize("base_unit, spins, goal, partial, final", [
    # Unit 0.01: levels 1 to 4 lost (99.64), the first six-corner bet of
    # 0.48 won (99.88): 0.12 missing, 100 * 0.12 / 3 is just above 4 in
    # binary, so 0.05 a corner, whose remainder 0.05 stays below 0.06: not
    # raised. Its win reaches 100.03.
    (0.01, [MISS] * 4 + [WIN6, WIN6], 0.03, 0.05, 100.03),
    # Unit 0.02: two level-3 wins (100.08, the mark stays 100), levels 1 to
    # 4 lost (99.36), the six-corner bet of 0.96 won (99.84): 0.16 missing,
    # 0.06 a corner, a remainder of exactly 0.06: raised to 0.1. Its win
    # (6 * 0.1 staked, 0.9 paid) reaches 100.14.
    (0.02, [MISS, MISS, WIN4] * 2 + [MISS] * 4 + [WIN6, WIN6], 0.14, 0.1, 100.14),
])
def test_partial_stake_remainder_at_the_raise_threshold(live, base_unit, spins, goal, partial,
                                                        final):
    live.results(*spins)
    live.play(base_unit=base_unit, number=[0, 0, "Conservative"], goal=goal, liveStats=True)
    assert chip_amounts(live)[-1] == partial  # the winning partial bet's
    assert live.record()[6:8] == [final, "Won"]
