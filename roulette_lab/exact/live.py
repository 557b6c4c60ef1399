"""The money of a live session (`Quadrill_Strategy`, modes "Agressive" and
"Conservative") as a chain, one state between two spins.

Chips, clicks, pauses and the table's timing move no money, and the six
corners never share a number, so a spin on the first k corners wins with
4k/37 whatever corners were drawn (0 is never covered). Between two spins
everything that decides the money is (balance, level, i_passed,
can_i_double, last_balance, bet_amount): the break-even mark is
`last_balance`, `bet_amount` is the previous stake that a repeat press
places again, and the Conservative mode's `difference` is always
`last_balance - balance` when it is read. `partial_amount` and
`difference_applied` live from one bet to its result only, so a state
carries neither. A Conservative level above 5 is kept as 5: the mode
reads it only as "5 or more", and a run of partial bets can climb without
end while the stakes stay small. The state's layout is the simulator's walk's
(walk.Session), so the same walk (walk.Walk) and flow (flow.flow) solve it.

Every step repeats the session's own expressions on the same Python types:
`round(x, 2)`, the float remainder, `math.ceil`, the limit check's
comparisons, so the chain reaches exactly the balances a session books.
"""

import math
from dataclasses import dataclass

from .walk import NO, YES

AGGRESSIVE = "Agressive"
CONSERVATIVE = "Conservative"
MODES = (AGGRESSIVE, CONSERVATIVE)
# What players type: the host's own texts in any case, and the usual spelling.
_SPELLINGS = {"agressive": AGGRESSIVE, "aggressive": AGGRESSIVE,
              "conservative": CONSERVATIVE}

FLOOR = "floor"             # the loss limit stopped the next bet
CORNER = "corner-limit"     # the table's corner limit stopped it
GOAL = "goal"


def live_mode(text):
    """The host's exact mode text for `text` ("aggressive", "AGRESSIVE",
    "conservative", ...); ValueError for any other."""
    found = _SPELLINGS.get(text.strip().casefold()) if isinstance(text, str) else None
    if found is None:
        raise ValueError(f"mode {text!r} is neither \"Agressive\" (the host's spelling; "
                         "\"Aggressive\" is taken for it) nor \"Conservative\"")
    return found


def _chance(k):
    return (4 * k / 37, (37 - 4 * k) / 37)


@dataclass(frozen=True)
class Bet:
    amount: float           # bet_amount as the session computes it
    corners: int            # k of the limit check and the win test
    pays: float             # what a win credits, rounded as the session rounds it
    stop: str = None        # FLOOR or CORNER when the limit check stops this bet


class LiveSession:
    """One live session's set-up and its pass, one state at a time."""

    def __init__(self, mode, base_unit, initial_balance, goal, max_loss, max_corner=None):
        self.mode = live_mode(mode)
        initial_balance = round(initial_balance, 2)
        max_loss = round(max_loss, 2)
        goal = round(goal, 2)
        self.initial = initial_balance
        self.target = initial_balance + goal
        self.floor = initial_balance - max_loss
        self.max_corner = math.inf if max_corner is None else max_corner
        self.base_unit = base_unit
        self.unit = round(base_unit, 2)
        self.start = (initial_balance, 1, False, None, round(initial_balance, 2), None)
        self._bet = self._aggressive if self.mode == AGGRESSIVE else self._conservative

    def settled(self, state):
        """YES for a state at or above the target (the loop test), else the state."""
        return state if state[0] < self.target else YES

    def _checked(self, balance, amount, k, pays):
        stop = None
        if balance - amount < self.floor:
            stop = FLOOR
        elif round(amount / k, 2) > self.max_corner:
            stop = CORNER
        return Bet(amount, k, pays, stop)

    def _aggressive(self, state):
        balance, level, i_passed, can_i_double, last_balance, bet_amount = state
        u, b = self.unit, self.base_unit
        if level == 1:
            return self._checked(balance, 4 * u, 4, round(9 * b, 2))
        if level == 2:
            return self._checked(balance, 8 * u, 4, round(18 * b, 2))
        if level == 3:
            return self._checked(balance, 20 * u, 5, round(36 * b, 2))
        if level == 4 and not i_passed:
            amount = 48 * u
        elif not can_i_double:
            amount = bet_amount
        else:
            amount = 2 ** (level - 1) * 6 * u
        return self._checked(balance, amount, 6, round(9 * 2 ** (level - 1) * b, 2))

    def _conservative(self, state):
        balance, level, i_passed, can_i_double, last_balance, bet_amount = state
        u, b = self.unit, self.base_unit
        if level <= 4:
            amount, k, m = {1: (4 * u, 4, 9), 2: (4 * u, 4, 9), 3: (8 * u, 4, 18),
                            4: (20 * u, 5, 36)}[level]
            return self._checked(balance, amount, k, round(m * b, 2))
        if not i_passed:
            amount = 48 * u
            return self._checked(balance, amount, 6, round(3 * (amount / 2), 2))
        difference = last_balance - balance
        if round(2 * difference, 2) < round(bet_amount, 2):
            h = 100 if b < 0.1 else 10
            partial_amount = round(math.ceil(difference / 3 * h) / h, 2)
            r = round(partial_amount % 0.1, 2)
            if 0.06 <= r < 0.1:
                partial_amount = round(math.ceil(partial_amount * 10) / 10, 2)
            amount = 6 * partial_amount
            return self._checked(balance, amount, 6, round(9 * partial_amount, 2))
        if can_i_double:
            amount = round(2 * bet_amount, 2)
        else:
            amount = bet_amount
        return self._checked(balance, amount, 6, round(3 * (amount / 2), 2))

    def bet(self, state):
        """The Bet of the pass played from `state`."""
        return self._bet(state)

    def stake(self, state):
        """bet_amount of the pass played from `state`."""
        return self._bet(state).amount

    def outcomes(self, state):
        """((chance, next state or YES/NO, balance after), ...) of one pass:
        one item where the limit check stops the bet, else a win and a loss."""
        bet = self._bet(state)
        balance, level, i_passed, can_i_double, last_balance, _ = state
        if bet.stop is not None:
            return ((1.0, NO, balance),)
        balance = round(balance - round(bet.amount, 2), 2)
        hit, miss = _chance(bet.corners)
        won = round(balance + bet.pays, 2)
        six = level >= (4 if self.mode == AGGRESSIVE else 5)
        if not six:
            # Aggressive levels 1 to 3 move the mark on every win; Conservative
            # levels 2 to 4 end the progression leaving the mark where it was.
            mark = round(won, 2) if self.mode == AGGRESSIVE or level == 1 else last_balance
            after_hit = (won, 1, False, None, mark, None)
            after_miss = (balance, level + 1, False, None, last_balance, None)
        else:
            if won >= last_balance:
                after_hit = (won, 1, False, None, round(won, 2), None)
            else:
                after_hit = (won, level, True, False, last_balance, bet.amount)
            # Past the first six-corner bet the Conservative mode reads its
            # level only as "5 or more": the levels above are one state.
            climb = level + 1 if self.mode == AGGRESSIVE else 5
            after_miss = (balance, climb, True, True, last_balance, bet.amount)
        return ((hit, self.settled(after_hit), won),
                (miss, self.settled(after_miss), balance))

    def result_text(self, balance, refused):
        """The session end's result text for a stop at `balance` by the bet `refused`."""
        if balance >= self.target:
            return "Won"
        if balance - refused < self.initial and balance != self.initial:
            return "Lost"
        if balance == self.initial:
            return "Tied"
        return "Table Limit"
