"""The live modes' exact answers (roulette_lab.exact.live_answer): small
chains solved by hand, the session's own money moves, the identities every
answer keeps, the simulator's independent solver where the Aggressive mode
plays its game, and seeded sessions of the engine on the simulated table."""

import json
import math
import os
import random
from types import SimpleNamespace

import pytest

import conftest  # noqa: F401  (the paths and the stand-ins)
from roulette_lab import exact
from roulette_lab.cli import main
from roulette_lab.commands.compare import play_many
from roulette_lab.exact.live import LiveSession, live_mode

W4, L4 = 16 / 37, 21 / 37
A, C = "Agressive", "Conservative"

# (mode, base unit, balance, goal, loss limit, corner limit) ->
# chance of the goal, {final balance: chance}, expected wagered, result texts
HAND = [
    # one bet: a win reaches the goal, a loss leaves too little for level 2's 8
    ((A, 1, 100, 1, 4, None), W4, {105: W4, 96: L4}, 4, {"Won": W4, "Lost": L4}),
    # level 2 pays 18 on 8 (+6 over the progression); level 3's 20 is refused
    ((A, 1, 100, 1, 12, None), W4 + L4 * W4, {106: L4 * W4, 105: W4, 88: L4 * L4},
     4 + L4 * 8, {"Won": W4 + L4 * W4, "Lost": L4 * L4}),
    # Conservative level 2 repeats the 4 and pays 9: the goal at 101 exactly
    ((C, 1, 100, 1, 8, None), W4 + L4 * W4, {105: W4, 101: L4 * W4, 92: L4 * L4},
     4 + L4 * 4, {"Won": W4 + L4 * W4, "Lost": L4 * L4}),
    # the corner limit refuses level 2's 2 a corner at 96: "Lost" (96 - 8 < 100)
    ((A, 1, 100, 1, 50, 1), W4, {105: W4, 96: L4}, 4, {"Won": W4, "Lost": L4}),
    # ... and level 1's 1 a corner at once: nothing is played, "Tied"
    ((C, 1, 100, 1, 50, 0.5), 0.0, {100: 1.0}, 0, {"Tied": 1.0}),
    # the goal reached before any bet
    ((C, 1, 100, 0, 50, None), 1.0, {100: 1.0}, 0, {"Won": 1.0}),
]


@pytest.mark.parametrize("setting, chance, ends, wagered, results", HAND)
def test_small_chains_solved_by_hand(setting, chance, ends, wagered, results):
    a = exact.live_analysis(*setting)
    assert a.probability == pytest.approx(chance, abs=1e-12)
    assert dict(a.distribution) == pytest.approx(ends, abs=1e-12)
    assert a.expected_wagered == pytest.approx(wagered, abs=1e-12)
    assert {k: v for k, v in a.result_chances.items() if v} == pytest.approx(results,
                                                                                abs=1e-12)
    assert exact.exact_chance(*setting[1:5], mode=setting[0],
                              max_corner=setting[5]).probability == a.probability


def test_the_corner_limit_end_is_its_own():
    a = exact.live_analysis(A, 1, 100, 1, 50, 1)
    assert a.end_chances["corner_limit"] == pytest.approx(L4)
    assert a.ends["corner_limit"] == [(96, pytest.approx(L4))]
    assert a.end_chances["next_stake_crosses_floor"] == 0


def _follow(session, path):
    """The state after the wins (1) and losses (0) of `path` from the start."""
    state = session.start
    for won in path:
        state = session.outcomes(state)[0 if won else 1][1]
    return state


# Conservative, u = 1, B = 1000: the worked progressions of the mode.
CONSERVATIVE_PATHS = [
    ((0, 0, 0, 0), 964, 48),            # levels 1 to 4 lost: B - 36; the first six-corner bet
    ((0, 0, 0, 0, 1), 988, 24),         # that bet won: B - 12, a partial bet of 4 a corner
    ((0, 0, 0, 0, 1, 1), 1000, 4),      # the partial bet won: back at B, level 1 again
    ((0, 0, 0, 0, 1, 0), 964, 48),      # the partial bet lost: doubled to 48
    ((0, 0, 0, 0, 0), 916, 96),         # the first six-corner bet lost: doubled to 96
    ((0, 0, 0, 0, 0, 1), 964, 72),      # won: 144 credited, a partial bet of 12 a corner
]


@pytest.mark.parametrize("path, balance, stake", CONSERVATIVE_PATHS)
def test_conservative_progression_moves(path, balance, stake):
    s = LiveSession(C, 1, 1000, 1000, 1000)
    state = _follow(s, path)
    assert state[0] == balance
    assert s.stake(state) == stake


@pytest.mark.parametrize("difference_cents, partial", [(50, 0.2), (130, 0.44)])
def test_conservative_partial_stakes_round_as_the_mode(difference_cents, partial):
    s = LiveSession(C, 0.05, 100, 10, 50)
    balance = round(100 - difference_cents / 100, 2)
    bet = s.bet((balance, 5, True, False, 100.0, 9.6))
    assert bet.amount == 6 * partial
    assert bet.pays == round(9 * partial, 2)


def test_aggressive_win_below_the_mark_repeats_the_stake():
    s = LiveSession(A, 0.1, 100, 10, 50)
    state = _follow(s, (0, 0, 0, 1))
    assert (state[0], state[1], s.stake(state)) == (99.2, 4, 48 * 0.1)
    assert _follow(s, (0, 0, 0, 1, 1))[0] == 101.6


WHOLE_CENTS = [(m, *rest) for m in (A, C) for rest in
               [(0.1, 100, 10, 50, None), (1, 100, 20, 100, None), (0.1, 100, 10, 50, 0.3),
                (0.25, 40, 8, 30, 1), (0.5, 60, 15, 45, 3)]]


@pytest.mark.parametrize("setting", WHOLE_CENTS)
def test_net_is_minus_a_37th_of_the_wagered_and_everything_sums(setting):
    a = exact.live_analysis(*setting)
    assert a.expected_net == pytest.approx(-a.expected_wagered / 37, rel=1e-10, abs=1e-12)
    assert math.fsum(p for _, p in a.distribution) == pytest.approx(1, abs=1e-12)
    assert math.fsum(a.end_chances.values()) == pytest.approx(1, abs=1e-12)
    assert math.fsum(a.result_chances.values()) == pytest.approx(1, abs=1e-12)
    assert a.end_chances["goal_reached"] == pytest.approx(a.probability, abs=1e-12)
    assert 0 <= a.error_bound < 1e-9


@pytest.mark.parametrize("amounts", [(0.1, 100, 10, 50), (1, 100, 20, 100), (0.05, 100, 10, 50)])
def test_aggressive_without_corner_limit_is_the_simulators_game(amounts):
    # The simulator plays the Aggressive progression; its native solver is independent.
    live, sim = exact.live_analysis(A, *amounts), exact.analyse(*amounts)
    assert live.probability == pytest.approx(sim.probability, abs=1e-12)
    assert dict(live.distribution) == pytest.approx(dict(sim.distribution), abs=1e-12)
    assert live.expected_wagered == pytest.approx(sim.expected_wagered, rel=1e-12)
    assert live.expected_spins == pytest.approx(sim.expected_spins, rel=1e-12)


@pytest.mark.parametrize("text, host", [("Agressive", A), ("aggressive", A), ("AGGRESSIVE", A),
                                        ("agressive", A), ("Conservative", C),
                                        (" conservative ", C)])
def test_mode_texts(text, host):
    assert live_mode(text) == host


@pytest.mark.parametrize("text", ["Agresive", "", "flat", None])
def test_other_mode_texts_are_refused(text):
    with pytest.raises(ValueError, match="neither"):
        live_mode(text)


def test_the_facade_keeps_the_simulator_without_a_mode_and_passes_the_solver_with_one():
    assert exact.exact_chance(0.1, 100, 10, 50) == exact.ask(0.1, 100, 10, 50).chance()
    for solver in ("native", "python"):
        found = exact.exact_chance(0.1, 100, 10, 5, mode=C, solver=solver)
        assert found.solver == solver
        with pytest.raises(exact.OverCap):
            exact.live_chance(C, 0.1, 100, 10, 50, max_states=1000, solver=solver)
    with pytest.raises(ValueError, match="solver must be"):
        exact.exact_chance(0.1, 100, 10, 50, mode=C, solver="walk")


def _sampled(mode, setting, seeds):
    # play seeds the table's wheel and the shared `random` of the corner
    # draw with the same number: both then run the same Mersenne Twister
    # stream, so the wheel's numbers follow the draw's and the first four
    # spins of a session are all lost in 6.9 % of seeds 1 to 3000 where the
    # chance is 5.2 %. Here the corners get a stream of their own.
    import roulette_lab.play as play
    bound = play.random
    play.random = SimpleNamespace(seed=lambda k: random.seed(f"corners {k}"))
    try:
        return _played(mode, setting, seeds)
    finally:
        play.random = bound


def _played(mode, setting, seeds):
    base_unit, balance, goal, max_loss, max_corner = setting
    settings = dict(base_unit=base_unit, balance=balance, goal=goal, max_loss=max_loss,
                    pause=0, pause_mins=1, chips=None, max_corner=max_corner)
    return play_many(settings, [(mode, k) for k in seeds])


_ENDED = {"goal": ("goal_reached",), "floor": ("next_stake_crosses_floor", "floor_reached"),
          "corner-limit": ("corner_limit",)}


def check_against_sessions(mode, setting, n):
    """Every exact figure within 4 standard errors of n seeded live sessions."""
    a = exact.live_analysis(mode, *setting)
    rows = _sampled(mode, setting, range(1, n + 1))

    def share_ok(share, p):
        assert abs(share - p) <= 4 * math.sqrt(max(p * (1 - p), 1 / n) / n), (share, p)

    for ended, kinds in _ENDED.items():
        share_ok(sum(r["ended"] == ended for r in rows) / n,
                 math.fsum(a.end_chances[k] for k in kinds))
    for result, p in a.result_chances.items():
        share_ok(sum(r["result"] == result for r in rows) / n, p)
    for final, p in a.distribution[-3:] + a.distribution[:3]:
        share_ok(sum(r["final_balance"] == final for r in rows) / n, p)
    for column, mean in (("net", a.expected_net), ("wagered", a.expected_wagered),
                         ("spins", a.expected_spins)):
        values = [r[column] for r in rows]
        m = math.fsum(values) / n
        sd = math.sqrt(math.fsum((v - m) ** 2 for v in values) / (n - 1))
        assert abs(m - mean) <= 4 * max(sd, 1e-9) / math.sqrt(n), (column, m, mean)


SAMPLED = [(m, s) for m in (A, C) for s in [(0.1, 50, 5, 25, 1000), (0.1, 50, 5, 25, 0.8)]]


@pytest.mark.parametrize("mode, setting", SAMPLED)
def test_exact_figures_agree_with_seeded_sessions_on_the_table(mode, setting):
    check_against_sessions(mode, setting, 3000)


# Up to 200 s a mode in the release build, three times that or more under
# the sanitizers of `make check`: more than the suite's per-test limit.
@pytest.mark.reliability
@pytest.mark.timeout(2400)
@pytest.mark.skipif(os.environ.get("QUADRILL_FUZZ_PROFILE", "default") == "default",
                    reason="100 000 live sessions a mode: make check (QUADRILL_FUZZ_PROFILE)")
@pytest.mark.parametrize("mode", [A, C])
def test_exact_figures_agree_with_100000_sessions(mode):
    check_against_sessions(mode, (0.1, 100, 10, 50, 1000), 100_000)


def test_estimate_mode_prints_and_answers_the_live_mode(capsys):
    main(["estimate", "--mode", "conservative", "--balance", "50", "--goal", "5",
          "--max-loss", "25", "--seed", "1", "--json"])
    out = json.loads(capsys.readouterr().out)
    a = exact.live_analysis(C, 0.1, 50, 5, 25, 1000)
    assert out["live"]["mode"] == C
    assert out["live"]["probability"] == a.probability
    assert out["live"]["end_chances"] == a.end_chances
    assert out["exact"]["probability"] == exact.exact_chance(0.1, 50, 5, 25).probability
    main(["estimate", "--mode", "Aggressive", "--balance", "50", "--goal", "5",
          "--max-loss", "25", "--no-exact"])
    text = capsys.readouterr().out
    assert 'Live mode "Agressive"' in text and "Quadrill_Percentage(" in text


def test_estimate_refuses_an_unknown_mode(capsys):
    with pytest.raises(SystemExit):
        main(["estimate", "--mode", "Flat"])
    assert "neither" in capsys.readouterr().err
