"""The exact chance by walking every state in Python: the general path.

A session is a Markov chain. Between two rounds everything that decides the
future is (balance, level, i_passed, can_i_double, last_balance, stake): the
corners matter only through how many numbers they cover, since the six
corners never share a number, so a spin hits with 16/37 at levels 1 and 2,
20/37 at level 3 and 24/37 from level 4 on, whatever corners were drawn.
Every transition repeats the simulator's own expressions on the same Python
types (`round(x, 2)` included), so the chain reaches exactly the balances
that sessions reach. The native solver (roulette_lab/solver/) answers where
whole cents are proven exact and progressions only climb; this walk answers
everything else.

The states are finite for a stake unit above 0 and finite limits: the
balance stays between the floor and the target plus the largest payout, and
the level is bounded because every stake must clear the floor. They are
walked once, depth first (Tarjan's strongly connected components), and each
group of states that can return to one another is solved as soon as
everything after it is known: a single state directly, a state that can
repeat itself (a hit that pays exactly the stake) in closed form, a larger
group as one sparse linear system.

Floats, not fractions: each solved state adds at most a few units in the
last place to the error of what follows it, and nothing amplifies it, so the
error of the answer is bounded by the sum of those local errors along the
longest chain.
"""

from . import limits
from .limits import OverCap

YES = -1
NO = -2
_ULP = 2.0 ** -53
# fl(p1*v1 + p2*v2) with p rounded: at most 4 roundings of values <= 1.
_STEP_ERROR = 4 * _ULP

_HIT = {1: (16 / 37, 21 / 37), 2: (16 / 37, 21 / 37), 3: (20 / 37, 17 / 37)}
_HIT_SIX = (24 / 37, 13 / 37)


class Session:
    """The simulator's set-up and its round, one state at a time."""

    def __init__(self, base_unit, initial_balance, goal, max_loss):
        initial_balance = round(initial_balance, 2)
        self.start = (round(initial_balance, 2), 1, False, None,
                      round(initial_balance, 2), None)
        max_loss = round(max_loss, 2)
        goal = round(goal, 2)
        self.goal, self.max_loss = goal, max_loss
        self.target = initial_balance + goal
        self.floor = initial_balance - max_loss
        self.base_unit = base_unit
        unit = round(base_unit, 2)
        self.unit = unit
        self.stakes = {1: 4 * unit, 2: 8 * unit, 3: 20 * unit}
        self.first_six = 48 * unit
        self.pays = {1: round(9 * base_unit, 2), 2: round(18 * base_unit, 2),
                     3: round(36 * base_unit, 2)}
        self._six_pays = {}

    def six_pay(self, level):
        pay = self._six_pays.get(level)
        if pay is None:
            pay = self._six_pays[level] = round(9 * 2 ** (level - 1) * self.base_unit, 2)
        return pay

    def settled(self, state):
        """YES for a state at or above the target, else the state."""
        return state if state[0] < self.target else YES

    def stake(self, state):
        """bet_amount of the round played from `state`."""
        balance, level, i_passed, can_i_double, last_balance, bet_amount = state
        if level <= 3:
            return self.stakes[level]
        if level == 4 and not i_passed:
            return self.first_six
        if can_i_double:
            return 2 ** (level - 1) * 6 * self.unit
        return bet_amount

    def outcomes(self, state):
        """((chance, next state or YES/NO, balance after), ...) of one round."""
        balance, level, i_passed, can_i_double, last_balance, bet_amount = state
        bet_amount = self.stake(state)
        if balance - bet_amount < self.floor:
            return ((1.0, NO, balance),)
        balance = round(balance - round(bet_amount, 2), 2)
        if level <= 3:
            hit, miss = _HIT[level]
            won = round(balance + self.pays[level], 2)
            return ((hit, self.settled((won, 1, False, None, round(won, 2), None)), won),
                    (miss, self.settled((balance, level + 1, False, None, last_balance, None)),
                     balance))
        hit, miss = _HIT_SIX
        won = round(balance + self.six_pay(level), 2)
        if won >= last_balance:
            after_hit = (won, 1, False, None, round(won, 2), None)
        else:
            after_hit = (won, level, True, False, last_balance, bet_amount)
        return ((hit, self.settled(after_hit), won),
                (miss, self.settled((balance, level + 1, True, True, last_balance, None)),
                 balance))


class Walk:
    """Iterative Tarjan: ids are depth-first numbers; a group is solved when
    its root finishes, after every group it leads to."""

    def __init__(self, session, max_states, tick=None):
        self.session = session
        self.max_states = max_states
        # The states kept stop at the cap or at the memory budget, whichever is less.
        self.cap = min(max_states, limits.walk_states_budget())
        self.tick = tick
        self.ids = {}
        self.states = []
        self.edges = []     # id -> [(chance, id or YES/NO)]
        self.low = []
        self.value = []
        self.error = []
        self.open = []      # id -> still on the group stack
        self.stack = []
        self.groups = []    # in the order solved: each after all it leads to
        self.largest = 1

    def _enter(self, state, frames):
        i = len(self.low)
        if i >= self.cap:
            if i < self.max_states:
                raise limits.walk_too_big(i, walking=True)
            raise OverCap(f"more than {self.max_states} reachable states, the cap of "
                          "the exact walk")
        if self.tick is not None and i & 4095 == 0:
            self.tick(None)
        self.ids[state] = i
        self.states.append(state)
        self.low.append(i)
        self.value.append(0.0)
        self.error.append(0.0)
        self.open.append(True)
        self.edges.append([])
        self.stack.append(i)
        frames.append([i, self.session.outcomes(state), 0])

    def run(self):
        """(probability, error bound) from the start."""
        frames = []
        self._enter(self.session.start, frames)
        ids, low, edges, open_ = self.ids, self.low, self.edges, self.open
        while frames:
            frame = frames[-1]
            i, outs, k = frame
            if k < len(outs):
                frame[2] = k + 1
                chance, nxt, _ = outs[k]
                if nxt is YES or nxt is NO:
                    edges[i].append((chance, nxt))
                    continue
                j = ids.get(nxt)
                if j is None:
                    edges[i].append((chance, len(low)))
                    self._enter(nxt, frames)
                else:
                    edges[i].append((chance, j))
                    if open_[j] and j < low[i]:
                        low[i] = j
                continue
            frames.pop()
            if frames:
                parent = frames[-1][0]
                if low[i] < low[parent]:
                    low[parent] = low[i]
            if low[i] == i:
                self._close_group(i)
        return self.value[0], self.error[0]

    def _close_group(self, root):
        at = len(self.stack) - 1
        while self.stack[at] != root:
            at -= 1
        members = self.stack[at:]
        del self.stack[at:]
        for m in members:
            self.open[m] = False
        self.groups.append(members)
        if len(members) == 1:
            self._solve_one(root)
        else:
            self.largest = max(self.largest, len(members))
            from .group import solve_group
            solve_group(members, self.edges, self.value, self.error)

    def _solve_one(self, i):
        value, error = self.value, self.error
        total = 0.0
        worst = 0.0
        repeat = 0.0
        for chance, j in self.edges[i]:
            if j == YES:
                total += chance
            elif j == i:
                repeat += chance
            elif j != NO:
                total += chance * value[j]
                if error[j] > worst:
                    worst = error[j]
        if repeat:
            # v = total + repeat * v; the division keeps the weights' sum <= 1
            value[i] = total / (1.0 - repeat)
            error[i] = worst + 8 * _ULP / (1.0 - repeat)
        else:
            value[i] = total
            error[i] = worst + _STEP_ERROR


def reachable(session, cap):
    """How many states the walk of `session` would keep, counted without
    solving them; cap + 1 as soon as there are more than `cap`."""
    start = session.start
    if session.settled(start) == YES:
        return 0
    seen = {start}
    todo = [start]
    while todo:
        for _, nxt, _ in session.outcomes(todo.pop()):
            if nxt is YES or nxt is NO or nxt in seen:
                continue
            if len(seen) >= cap:
                return cap + 1
            seen.add(nxt)
            todo.append(nxt)
    return len(seen)
