"""Classic systems on an even chance, exactly, at a session's balance, goal
and loss limit and a table's largest stake: flat betting, Martingale and
bold play.

An even chance wins with 18/37 and pays 1:1. Every amount is in whole
cents, rounded as the simulator rounds them (`round(x, 2)`): the target is
balance + goal, the floor balance - loss limit, the unit the base unit. A
session ends
- at the target: as soon as the balance is at or above it;
- at the floor: a stake that would take the balance below the floor is not
  placed and the session ends there (as the simulator's limit check ends
  Quadrill's session), "floor_reached" when the balance is at the floor,
  "next_stake_crosses_floor" when it is above it;
- at the table's limit: a stake above `max_stake` (None: no limit) is not
  placed and the session ends, "table_limit". The floor is checked first.

The systems:
- flat betting: the unit on every spin;
- Martingale: the unit, doubled after each loss, back to the unit after a
  win. A run of losses from the unit either ends with a win, one unit up,
  or with a stake the floor or the table refuses, so the chain is over the
  balances where a run starts: J stakes placeable from there, a win
  with 1 - (19/37)^J, else the session ends J stakes down;
- bold play: the stake that reaches the target with one win, or all that
  the floor leaves, whichever is less (it never crosses the floor: the
  session ends at the floor or at the target, or at the table's limit).

Each answer is a SystemAnswer; with `chance=Fraction(18, 37)` every figure
is a Fraction, and amounts are Fractions of cents / 100.
"""

from dataclasses import dataclass

from .chains import End, Node, line_visits, path_visits, tally
from .limits import _check_amount, check_amounts

WIN = 18 / 37
END_KINDS = ("goal_reached", "next_stake_crosses_floor", "floor_reached", "table_limit")


@dataclass(frozen=True)
class SystemAnswer:
    system: str                 # a key of SYSTEMS
    probability: float          # of reaching the target
    initial_balance: float
    target: float               # initial_balance + goal
    floor: float                # initial_balance - max_loss
    max_stake: float            # the table's largest stake (None: no limit)
    distribution: list          # [(final balance, chance)], by balance; chances sum to 1
    end_chances: dict           # END_KINDS -> chance
    expected_net: float         # E[final balance - initial balance]
    expected_wagered: float     # E[sum of the stakes played]
    edge: float                 # expected_net / expected_wagered (0 when nothing is played)
    expected_spins: float
    states: int                 # nodes of the chain solved

    @property
    def percentage(self):
        return 100 * self.probability


class Table:
    """A session's amounts in cents and its checks."""

    def __init__(self, base_unit, initial_balance, goal, max_loss, max_stake):
        check_amounts(base_unit, initial_balance, goal, max_loss)
        if max_stake is not None:
            _check_amount("max_stake", max_stake)

        def cents(x):
            return round(round(x, 2) * 100)
        self.unit = cents(base_unit)
        self.start = cents(initial_balance)
        self.target = self.start + cents(goal)
        self.floor = self.start - cents(max_loss)
        self.max_stake = None if max_stake is None else cents(max_stake)

    def refusal(self, balance, stake):
        """How the session ends when `stake` is due at `balance`, or None
        when the stake is placed."""
        if stake <= 0 or balance - stake < self.floor:
            return "floor_reached" if balance <= self.floor else "next_stake_crosses_floor"
        if self.max_stake is not None and stake > self.max_stake:
            return "table_limit"
        return None

    def opening(self, stake):
        """The End of a session that stops before its first stake, or None."""
        if self.start >= self.target:
            return End(self.start, "goal_reached")
        kind = self.refusal(self.start, stake)
        return None if kind is None else End(self.start, kind)


def _flat(t, p):
    """Nodes of the balances start + k * unit where the unit is placed: a
    gambler's ruin between the first balance the floor stops and the first
    at or above the target."""
    u = t.unit
    low = -((t.start - t.floor - u) // u)          # least k with start + k u - u >= floor
    high = -((t.start - t.target) // u) - 1        # greatest k with start + k u < target
    n = high - low + 1
    nodes = []
    for i in range(n):
        b = t.start + (low + i) * u
        win = i + 1 if i + 1 < n else End(b + u, "goal_reached")
        lose = i - 1 if i else End(b - u, t.refusal(b - u, u))
        nodes.append(Node(1, u, ((p, win), (1 - p, lose))))
    return nodes, -low


def _martingale_run(t, b, p):
    """(final balance, end kind, spins, wagered, chance) of the run of
    losses from the unit at balance b when every stake placed loses, and
    that chance."""
    q = 1 - p
    spins = wagered = 0
    stake, lost, reach = t.unit, 0, 1      # reach: chance that the run gets this far
    while True:
        kind = t.refusal(b - lost, stake)
        if kind is not None:
            return b - lost, kind, spins, wagered, reach
        spins += reach
        wagered += reach * stake
        lost += stake
        stake *= 2
        reach *= q


def _martingale(t, p):
    """Nodes of the balances start + k * unit where a run of losses starts."""
    u = t.unit
    n = -((t.start - t.target) // u)               # the runs that start below the target
    nodes = []
    for k in range(n):
        b = t.start + k * u
        end_balance, kind, spins, wagered, lost = _martingale_run(t, b, p)
        up = k + 1 if k + 1 < n else End(b + u, "goal_reached")
        moves = ((1 - lost, up), (lost, End(end_balance, kind)))
        nodes.append(Node(spins, wagered, moves))
    return nodes, 0


def _bold(t, p):
    """Nodes of the balances bold play reaches from the start: each has at
    most one balance after it that is neither the target nor the floor."""
    index, nodes, todo = {t.start: 0}, [None], [t.start]
    while todo:
        b = todo.pop()
        stake = _bold_stake(t, b)
        moves = []
        for chance, after in ((p, b + stake), (1 - p, b - stake)):
            kind = "goal_reached" if after >= t.target else t.refusal(after, _bold_stake(t, after))
            if kind is not None:
                where = End(after, kind)
            else:
                if after not in index:
                    index[after] = len(nodes)
                    nodes.append(None)
                    todo.append(after)
                where = index[after]
            moves.append((chance, where))
        nodes[index[b]] = Node(1, stake, tuple(moves))
    return nodes, 0


def _bold_stake(t, b):
    return min(t.target - b, b - t.floor)


def _opening_stake(system, t):
    return _bold_stake(t, t.start) if system == "bold_play" else t.unit


SYSTEMS = {
    "flat_betting": (_flat, line_visits),
    "martingale": (_martingale, line_visits),
    "bold_play": (_bold, path_visits),
}
NAMES = {"flat_betting": "flat betting", "martingale": "Martingale", "bold_play": "bold play"}


def analyse_system(system, base_unit, initial_balance, goal, max_loss, max_stake=None, *,
                   chance=WIN):
    """The SystemAnswer of `system` (a key of SYSTEMS) on an even chance
    that wins with `chance`. Amounts as for exact.analyse; `max_stake`: the
    table's largest stake (None: no limit)."""
    if system not in SYSTEMS:
        raise ValueError(f"system must be one of {tuple(SYSTEMS)}, not {system!r}")
    t = Table(base_unit, initial_balance, goal, max_loss, max_stake)
    first = t.opening(_opening_stake(system, t))
    if first is not None:
        return _answer(system, t, chance, {first: 1}, 0, 0, 0)
    build, visits = SYSTEMS[system]
    nodes, start = build(t, chance)
    ends, spins, wagered = tally(nodes, visits(nodes, start))
    return _answer(system, t, chance, ends, spins, wagered, len(nodes))


def analyse_systems(base_unit, initial_balance, goal, max_loss, max_stake=None, *,
                    chance=WIN):
    """{system: SystemAnswer} of every system, in the order of SYSTEMS."""
    return {s: analyse_system(s, base_unit, initial_balance, goal, max_loss, max_stake,
                              chance=chance) for s in SYSTEMS}


def flat_betting(*amounts, **kw):
    return analyse_system("flat_betting", *amounts, **kw)


def martingale(*amounts, **kw):
    return analyse_system("martingale", *amounts, **kw)


def bold_play(*amounts, **kw):
    return analyse_system("bold_play", *amounts, **kw)


def _answer(system, t, chance, ends, spins, wagered, states):
    exact = not isinstance(chance, float)
    if exact:
        from fractions import Fraction

        def money(c):
            return Fraction(c) / 100
    else:
        def money(c):
            return c / 100
    by_balance, kinds = {}, dict.fromkeys(END_KINDS, 0 * chance)
    for end, p in ends.items():
        by_balance[end.cents] = by_balance.get(end.cents, 0) + p
        kinds[end.kind] += p
    distribution = [(money(c), p) for c, p in sorted(by_balance.items())]
    net = money(sum(p * (c - t.start) for c, p in by_balance.items()))
    wagered = money(wagered)
    return SystemAnswer(
        system=system, probability=kinds["goal_reached"], initial_balance=money(t.start),
        target=money(t.target), floor=money(t.floor),
        max_stake=None if t.max_stake is None else money(t.max_stake),
        distribution=distribution, end_chances=kinds, expected_net=net,
        expected_wagered=wagered, edge=net / wagered if wagered else 0 * chance,
        expected_spins=spins, states=states)
