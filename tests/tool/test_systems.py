"""The classic systems on an even chance (roulette_lab.exact.systems) and
the `systems` command: hand-solved chains in fractions, an independent
solver of the full chains (Martingale's state is balance and stake),
seeded sessions, the identity E[net] = -E[wagered]/37, and the command's
text, JSON and files."""

import json
import random
from fractions import Fraction as F

import pytest

from roulette_lab import exact
from roulette_lab.cli import main
from roulette_lab.exact.systems import SYSTEMS, analyse_system, analyse_systems

P, Q = F(18, 37), F(19, 37)
R = Q / P
WORKED = (0.1, 100, 10, 50)


def _ruin(i, n):
    """Gambler's ruin from i between 0 and n, one unit a spin: (chance of n,
    expected spins)."""
    win = (1 - R ** i) / (1 - R ** n)
    return win, (i - n * win) / (Q - P)


# (system, base unit, balance, goal, max loss, max stake, chance of the goal,
#  {final balance: chance}, expected spins), every figure by hand.
HAND = [
    ("bold_play", 1, 1, 1, 1, None, P, {0: Q, 2: P}, 1),
    ("bold_play", 1, 1, 2, 1, None, P * P / (1 - P * Q),
     {0: Q / (1 - P * Q), 3: P * P / (1 - P * Q)}, (1 + P) / (1 - P * Q)),
    ("bold_play", 1, 1, 1, 1, 0.5, 0, {1: 1}, 0),
    ("flat_betting", 1, 3, 2, 3, None, _ruin(3, 5)[0],
     {0: 1 - _ruin(3, 5)[0], 5: _ruin(3, 5)[0]}, _ruin(3, 5)[1]),
    ("flat_betting", 2, 6, 3, 6, None, _ruin(3, 5)[0],    # 9 is reached at 10
     {0: 1 - _ruin(3, 5)[0], 10: _ruin(3, 5)[0]}, _ruin(3, 5)[1]),
    ("flat_betting", 1, 2, 1, 1.5, None, P, {1: Q, 3: P}, 1),   # 1 is above the floor 0.5
    ("martingale", 1, 3, 1, 3, None, 1 - Q * Q, {0: Q * Q, 4: 1 - Q * Q}, 1 + Q),
    ("martingale", 1, 3, 1, 3, 1, P, {2: Q, 4: P}, 1),
    ("martingale", 1, 3, 2, 3, None, (1 - Q * Q) * (1 - Q * Q),
     {0: Q * Q, 1: (1 - Q * Q) * Q * Q, 5: (1 - Q * Q) ** 2}, (1 + Q) * (1 + 1 - Q * Q)),
]


@pytest.mark.parametrize("system, unit, balance, goal, loss, top, chance, ends, spins", HAND)
def test_hand_solved_chains(system, unit, balance, goal, loss, top, chance, ends, spins):
    a = analyse_system(system, unit, balance, goal, loss, top, chance=P)
    assert a.probability == chance
    assert dict(a.distribution) == {F(b): p for b, p in ends.items() if p}
    assert a.expected_spins == spins
    assert a.expected_net == sum(p * (b - balance) for b, p in ends.items())


def _step(system, unit, floor, target, top):
    """The system's next stake at (balance, stake of the run) or an end kind,
    straight from the player's rule, in cents."""
    def stake_of(balance, last):
        if system == "flat_betting":
            return unit
        if system == "martingale":
            return last
        return min(target - balance, balance - floor)

    def step(state):
        balance, last = state
        if balance >= target:
            return "goal_reached"
        s = stake_of(balance, last)
        if s <= 0 or balance - s < floor:
            return "floor_reached" if balance <= floor else "next_stake_crosses_floor"
        if top is not None and s > top:
            return "table_limit"
        after_loss = 2 * s if system == "martingale" else unit
        return s, ((P, (balance + s, unit)), (Q, (balance - s, after_loss)))
    return step


def _solve_full(step, start):
    """(ends {(cents, kind): chance}, spins, wagered) of the full chain by
    Gauss-Jordan elimination in fractions over every reachable state."""
    states, todo, moves = {start: 0}, [start], {}
    while todo:
        s = todo.pop()
        moves[s] = step(s)
        if isinstance(moves[s], tuple):
            for _, t in moves[s][1]:
                if t not in states:
                    states[t] = len(states)
                    todo.append(t)
    live = [s for s in states if isinstance(moves[s], tuple)]
    at = {s: i for i, s in enumerate(live)}
    # Visits x solve x (I - Q) = e_start: the transposed system, row by row.
    n = len(live)
    rows = [[F(int(i == j)) for j in range(n)] + [F(int(live[i] == start))] for i in range(n)]
    for s in live:
        for p, t in moves[s][1]:
            if t in at:
                rows[at[t]][at[s]] -= p
    for c in range(n):
        pivot = next(r for r in range(c, n) if rows[r][c])
        rows[c], rows[pivot] = rows[pivot], rows[c]
        rows[c] = [v / rows[c][c] for v in rows[c]]
        for r in range(n):
            if r != c and rows[r][c]:
                rows[r] = [a - rows[r][c] * b for a, b in zip(rows[r], rows[c])]
    x = {s: rows[at[s]][n] for s in live}
    ends = {}
    if start not in at:
        ends[(start[0], moves[start])] = F(1)
    for s in live:
        for p, t in moves[s][1]:
            if t not in at:
                key = (t[0], moves[t])
                ends[key] = ends.get(key, 0) + x[s] * p
    return (ends, sum(x.values(), F(0)),
            sum((x[s] * moves[s][0] for s in live), F(0)))


SMALL = [(1, 5, 3, 5, None), (1, 4, 4, 4, 2), (0.5, 3, 2, 2.5, None), (2, 7, 5, 7, 4),
         (1, 2, 9, 2, None), (0.3, 2, 1, 2, 1), (1, 4, 2, 0, None), (1, 6, 5, 6, 0)]


@pytest.mark.parametrize("system", SYSTEMS)
@pytest.mark.parametrize("unit, balance, goal, loss, top", SMALL)
def test_every_figure_matches_the_full_chain(system, unit, balance, goal, loss, top):
    a = analyse_system(system, unit, balance, goal, loss, top, chance=P)
    c = lambda x: round(round(x, 2) * 100)      # noqa: E731
    step = _step(system, c(unit), c(balance) - c(loss), c(balance) + c(goal),
                 None if top is None else c(top))
    ends, spins, wagered = _solve_full(step, (c(balance), c(unit)))
    by_balance = {}
    for (cents, kind), p in ends.items():
        by_balance[F(cents, 100)] = by_balance.get(F(cents, 100), 0) + p
        assert a.end_chances[kind] >= p
    assert dict(a.distribution) == by_balance
    for kind, p in a.end_chances.items():
        assert p == sum((q for (_, k), q in ends.items() if k == kind), F(0))
    assert (a.expected_spins, a.expected_wagered) == (spins, wagered / 100)
    assert a.expected_net == -a.expected_wagered / 37


SETTINGS = [(*WORKED, 1000), (0.01, 20, 5, 10, None), (1, 100, 100, 100, None),
            (0.05, 20, 1, 19.5, 2), (0.125, 50.1, 7.35, 20.4, 5), (0.1, 100.1, 1, 0.4, None),
            (0.5, 10, 3, 20, 8)]


@pytest.mark.parametrize("unit, balance, goal, loss, top", SETTINGS)
def test_floats_keep_the_identity_and_sum_to_one(unit, balance, goal, loss, top):
    answers = analyse_systems(unit, balance, goal, loss, top)
    exact_answers = analyse_systems(unit, balance, goal, loss, top, chance=P) \
        if loss <= 20 else {}
    for system, a in answers.items():
        assert sum(p for _, p in a.distribution) == pytest.approx(1, abs=1e-13)
        assert sum(a.end_chances.values()) == pytest.approx(1, abs=1e-13)
        assert a.expected_net == pytest.approx(-a.expected_wagered / 37, rel=1e-12, abs=1e-15)
        assert a.probability == a.end_chances["goal_reached"]
        if system in exact_answers:
            e = exact_answers[system]
            assert a.probability == pytest.approx(float(e.probability), rel=1e-12, abs=1e-300)
            assert a.expected_spins == pytest.approx(float(e.expected_spins), rel=1e-12)


def _play(system, unit, balance, goal, loss, top, rng):
    """One session of the system, in cents: (final balance, spins, wagered)."""
    c = lambda x: round(round(x, 2) * 100)      # noqa: E731
    b, u, floor, target = c(balance), c(unit), c(balance) - c(loss), c(balance) + c(goal)
    stake = u
    spins = wagered = 0
    while b < target:
        if system == "bold_play":
            stake = min(target - b, b - floor)
        if stake <= 0 or b - stake < floor or (top is not None and stake > c(top)):
            break
        spins, wagered = spins + 1, wagered + stake
        if rng.random() < 18 / 37:
            b += stake
            stake = u
        else:
            b -= stake
            stake = 2 * stake if system == "martingale" else u
    return b / 100, spins, wagered / 100


@pytest.mark.parametrize("system", SYSTEMS)
def test_seeded_sessions_agree_within_four_standard_errors(system):
    amounts, n = (0.5, 10, 3, 6, 4), 20000
    rng = random.Random(20240607 + len(system))
    a = analyse_system(system, *amounts)
    played = [_play(system, *amounts, rng) for _ in range(n)]
    target = amounts[1] + amounts[2]
    for expect, values in ((a.probability, [float(b >= target) for b, _, _ in played]),
                           (a.expected_net, [b - amounts[1] for b, _, _ in played]),
                           (a.expected_spins, [s for _, s, _ in played]),
                           (a.expected_wagered, [w for _, _, w in played])):
        mean = sum(values) / n
        sd = (sum((v - mean) ** 2 for v in values) / (n - 1)) ** 0.5
        assert abs(mean - expect) <= 4 * sd / n ** 0.5 + 1e-12


def _run(capsys, tmp_path, *extra):
    assert main(["systems", "--balance", "100", "--goal", "10", "--max-loss", "50",
                 "--base-unit", "0.1", "--out", str(tmp_path), *extra]) == 0
    return capsys.readouterr().out


def test_the_command_answers_the_worked_example(tmp_path, capsys):
    found = json.loads(_run(capsys, tmp_path, "--json"))
    assert [r["key"] for r in found["plays"]] == ["quadrill", "Agressive", "Conservative",
                                                  *SYSTEMS]
    assert (found["target"], found["floor"], found["inputs"]["max_stake"]) == (110, 50, 1000)
    quadrill = exact.analyse(*WORKED)
    assert found["plays"][0]["probability"] == quadrill.probability
    assert found["plays"][0]["end_chances"]["table_limit"] is None
    for row in found["plays"][3:]:
        a = analyse_system(row["key"], *WORKED, 1000)
        assert row["probability"] == a.probability
        assert row["distribution"] == [list(x) for x in a.distribution]
    assert sorted(found["files"]) == ["systems-final-balances.csv", "systems.csv",
                                      "systems.png", "systems.svg"]
    svg = (tmp_path / "systems.svg").read_text()
    assert all(f'id="play-{n}"' in svg for n in range(6))
    assert (tmp_path / "systems.csv").read_text().count("\n") == 7
    text = _run(capsys, tmp_path)
    assert "target balance 110.00" in text and "floor 50.00" in text
    lines = {line.split("  ")[1].strip(): line for line in text.splitlines()[2:8]}
    assert "65.76 %" in lines["Quadrill (the simulator's play)"]
    assert "0.45 %" in lines["flat betting, 0.10 a spin"]
    assert "75.99 %" in lines["Martingale from 0.10"]
    assert "81.95 %" in lines["bold play"]


def test_the_table_limit_ends_martingale(tmp_path, capsys):
    found = json.loads(_run(capsys, tmp_path, "--json", "--max-stake", "1.6"))
    m = next(r for r in found["plays"] if r["key"] == "martingale")
    a = analyse_system("martingale", *WORKED, 1.6)
    assert m["end_chances"]["table_limit"] == a.end_chances["table_limit"] > 0.05


@pytest.mark.parametrize("option", ["--max-stake", "--max-corner"])
@pytest.mark.parametrize("value", ["0", "-1", "0.00"])
def test_a_table_limit_of_nothing_is_refused_with_the_options(tmp_path, capsys, option, value):
    with pytest.raises(SystemExit) as stop:
        main(["systems", option, value, "--out", str(tmp_path / "o")])
    err = capsys.readouterr().err
    assert stop.value.code == 2 and err.count("\n") == 1 and option in err
    assert not (tmp_path / "o").exists()


def test_the_live_modes_appear_once_answered(tmp_path, capsys, monkeypatch):
    asked = []

    real = exact.analyse

    def analyse(base_unit, initial_balance, goal, max_loss, *, mode=None, max_corner=None,
                **options):
        if mode is not None:
            asked.append((mode, max_corner))
        return real(base_unit, initial_balance, goal, max_loss, **options)
    monkeypatch.setattr(exact, "analyse", analyse)
    found = json.loads(_run(capsys, tmp_path, "--json", "--max-corner", "500"))
    assert [r["key"] for r in found["plays"][:3]] == ["quadrill", "Agressive", "Conservative"]
    assert asked == [("Agressive", 500), ("Conservative", 500)]
    assert found["live_modes_offered"] and found["inputs"]["max_stake"] == 500
