"""A simulated single-zero roulette table for the Spinwright stand-in.

Install one with `Spinwright.use_table(Table(...))`; from then on every
Spinwright operation that the table knows is answered by it (an answer set
with `Spinwright.respond` still wins, and every call is still recorded).

The table plays one betting window per spin:

    open window --bet_time_closed()--> spin decided --can_I_bet()--> open window

`can_I_bet` answers true in both states (after a spin it opens the next
window), `bet_time_closed` answers true in both (in an open window it closes
it, spins the wheel and settles the layout). So a caller that asks
can_I_bet, bets, then asks bet_time_closed and can_I_bet again sees exactly
one spin decided per window, and `result_check` gives that spin's number.

Money inside the table is whole cents (int); amounts coming in are
converted exactly and refused if they are not a whole number of cents.
"""

import math
import random

DEFAULT_CHIPS = (0.1, 0.5, 1, 5, 25, 100)

RED = frozenset({1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36})
BLACK = frozenset(range(1, 37)) - RED
# A corner is named by its lowest number n and covers n, n+1, n+3, n+4, so n
# may not lie in the right-hand column (multiples of 3) nor in the last row.
CORNERS = tuple(n for n in range(1, 33) if n % 3 != 0)
BLACK_SPOT = "black"

CORNER_PAYS = 8   # to 1: a winning corner returns its stake nine-fold
BLACK_PAYS = 1    # to 1


class TableError(Exception):
    """An action the simulated table cannot carry out."""


def corner_numbers(n):
    return (n, n + 1, n + 3, n + 4)


def to_cents(amount, what="amount"):
    """`amount` in whole cents, exactly; ValueError if it is not one."""
    if isinstance(amount, bool):
        raise TypeError(f"{what} must be a number, not bool")
    try:
        scaled = amount * 100
        cents = round(scaled)
    except TypeError:
        raise TypeError(f"{what} must be a number, not {type(amount).__name__}") from None
    except (ValueError, OverflowError):
        raise ValueError(f"{what} {amount!r} is not a money amount") from None
    if isinstance(scaled, float):
        # A float such as 0.29 is 28.999999999999996 cents: allow the
        # representation error of the value, nothing more.
        ok = abs(scaled - cents) <= 1e-6 * max(1.0, abs(scaled))
    else:
        ok = scaled == cents
    if not ok:
        raise ValueError(f"{what} {amount!r} is not a whole number of cents")
    return int(cents)


def cents_text(cents):
    sign = "-" if cents < 0 else ""
    return "%s%d.%02d" % (sign, abs(cents) // 100, abs(cents) % 100)


def _chips_for(cents, rack):
    """Chips of `rack` (distinct positive cents, largest first) that add up
    to `cents` exactly, as {chip cents: count}, or None when none do.
    Largest chips first, as a dealer would; when that leaves a rest, the
    fewest chips that make the amount exactly."""
    counts = {}
    left = cents
    for c in rack:
        n, left = divmod(left, c)
        if n:
            counts[c] = n
    if left == 0:
        return counts    # the usual case: the rack is greedy-friendly
    g = 0
    for c in rack:
        g = math.gcd(g, c)
    if cents % g:
        return None
    # Any multiple of g above (smallest/g) * (largest/g) * g is reachable, so
    # large amounts can take the largest chip first and leave a bounded rest
    # for the exact search.
    big, small = rack[0], rack[-1]
    bound = (small // g) * (big // g) * g + big
    lead = 0
    if cents > bound:
        lead = (cents - bound) // big
    rest = cents - lead * big
    fewest = [0] + [None] * rest
    last = [0] * (rest + 1)
    for v in range(1, rest + 1):
        for c in rack:
            if c <= v and fewest[v - c] is not None:
                n = fewest[v - c] + 1
                if fewest[v] is None or n < fewest[v]:
                    fewest[v], last[v] = n, c
    if fewest[rest] is None:
        return None
    found = {}
    if lead:
        found[big] = lead
    v = rest
    while v:
        found[last[v]] = found.get(last[v], 0) + 1
        v -= last[v]
    return {c: found[c] for c in rack if c in found}


class Spin:
    """One decided spin: the number and what the layout held and returned."""

    __slots__ = ("index", "number", "layout", "staked", "returned")

    def __init__(self, index, number, layout, staked, returned):
        self.index = index          # 0-based position in Table.spins
        self.number = number
        self.layout = layout        # {corner n or BLACK_SPOT: cents}
        self.staked = staked        # cents
        self.returned = returned    # cents, stakes of winning spots included

    @property
    def net(self):
        return self.returned - self.staked

    def corners(self):
        return {k: v for k, v in self.layout.items() if k != BLACK_SPOT}

    def __repr__(self):
        return (f"Spin({self.index}, number={self.number}, layout={self.layout}, "
                f"staked={self.staked}, returned={self.returned})")


class Table:
    """A simulated table with its own wheel, chip rack, layout and ledger.

    seed      seeds the table's own random.Random (never the global one)
    numbers   winning numbers to play first, in order; then the wheel
    chips     the chip rack, answered by get_base_units (money values)
    max_bets  answered by max_bets; item 3 is the corner limit, enforced
              on every chip that lands on a corner unless enforce_limits
              is false
    light     answer of is_light: a truth value, or a callable taking the
              table and returning one
    time_format  callable(seconds) -> text for format_time
    """

    def __init__(self, seed=None, numbers=(), chips=DEFAULT_CHIPS,
                 max_bets=(1000, 1000, 1000, 1000), light=False,
                 enforce_limits=True, time_format=None):
        self.wheel = random.Random(seed)
        self._script = list(numbers)
        for n in self._script:
            if not (isinstance(n, int) and 0 <= n <= 36):
                raise ValueError(f"winning number {n!r} is not one of 0 to 36")
        self.chips = list(chips)
        if not self.chips:
            raise ValueError("a table needs at least one chip")
        self._chip_cents = {}
        for chip in self.chips:
            c = to_cents(chip, "chip")
            if c <= 0:
                raise ValueError(f"chip {chip!r} is not a positive amount")
            self._chip_cents.setdefault(c, chip)
        self._rack = sorted(self._chip_cents, reverse=True)
        self.max_bets_answer = list(max_bets)
        self.enforce_limits = enforce_limits
        self.light = light
        self.time_format = time_format or (
            lambda s: "%02d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60))

        self.is_open = True         # the window of the first round is open
        self.layout = {}            # spot -> cents now on the table
        self.selected = None        # cents of the selected chip
        self._actions = []          # undo stack: lists of (spot, cents) added
        self.last_bet = {}          # layout of the last settled non-empty bet
        self.spins = []             # every decided spin, in order
        self.reads = []             # Spin.index answered by each result_check
        self.staked = 0             # cents, over all decided spins
        self.returned = 0           # cents, over all decided spins
        self.windows = 1            # betting windows opened so far
        # what the host would have stored or sent
        self.saved_balances = []
        self.records = []
        self.emails = []
        self.muted = 0
        self.announcements = 0
        self.screen_clicks = []

    # ---- ledger ---------------------------------------------------------

    @property
    def net(self):
        """Cents won (positive) or lost over all decided spins."""
        return self.returned - self.staked

    def net_through(self, index):
        """Cents won or lost by the spins up to and including `index`."""
        return sum(s.net for s in self.spins[:index + 1])

    def net_after_reads(self, k):
        """Cents won or lost up to the spin that the k-th result_check
        answered (0 before the first): what a player who has read k results
        has won or lost, once every bet placed so far has been decided."""
        return self.net_through(self.reads[k - 1]) if k else 0

    def on_table(self):
        """Cents now on the layout, not yet decided."""
        return sum(self.layout.values())

    def corner_limit(self):
        return to_cents(self.max_bets_answer[3], "corner limit")

    # ---- wheel and windows ------------------------------------------------

    def _next_number(self):
        if self._script:
            return self._script.pop(0)
        return self.wheel.randrange(37)

    def _decide(self):
        number = self._next_number()
        staked = sum(self.layout.values())
        returned = 0
        for spot, cents in self.layout.items():
            if spot == BLACK_SPOT:
                if number in BLACK:
                    returned += cents * (BLACK_PAYS + 1)
            elif number in corner_numbers(spot):
                returned += cents * (CORNER_PAYS + 1)
        spin = Spin(len(self.spins), number, dict(self.layout), staked, returned)
        self.spins.append(spin)
        self.staked += staked
        self.returned += returned
        if self.layout:
            self.last_bet = dict(self.layout)
        self.layout = {}
        self._actions = []
        self.is_open = False
        return spin

    def can_I_bet(self, casino, table):
        if not self.is_open:
            self.is_open = True
            self.windows += 1
        return True

    def bet_time_closed(self, casino, table):
        if self.is_open:
            self._decide()
        return True

    def result_check(self, casino, table, n):
        if not self.spins:
            raise TableError("no spin has been decided yet")
        spin = self.spins[-1]
        self.reads.append(spin.index)
        return spin.number

    # ---- chips and layout -----------------------------------------------

    def get_base_units(self, casino, table, currency):
        return list(self.chips)

    def max_bets(self, casino, table):
        return list(self.max_bets_answer)

    def find_best_combination(self, casino, table, currency, amount, version):
        cents = to_cents(amount)
        if cents < 0:
            raise ValueError(f"amount {amount!r} is negative")
        found = _chips_for(cents, self._rack)
        if found is None:
            chips = ", ".join(map(repr, self.chips))
            raise TableError(f"{amount!r} cannot be made of the chips {chips}")
        return {self._chip_cents[c]: n for c, n in found.items()}

    def click_at_base_unit(self, casino, table, currency, unit, balance,
                           initial_balance, version):
        cents = to_cents(unit, "chip")
        if cents not in self._chip_cents:
            raise TableError(f"this table has no chip of {unit!r}")
        self.selected = cents

    def _place(self, added):
        """Adds one action's chips to the layout as one undo step."""
        if not self.is_open:
            raise TableError("betting is closed")
        added = [(spot, c) for spot, c in added if c]
        if not added:
            return
        if self.enforce_limits:
            limit = self.corner_limit()
            after = dict(self.layout)
            for spot, c in added:
                after[spot] = after.get(spot, 0) + c
                if spot != BLACK_SPOT and after[spot] > limit:
                    raise TableError(
                        f"corner {spot} would hold {cents_text(after[spot])}, above the "
                        f"corner limit {cents_text(limit)}")
        for spot, c in added:
            self.layout[spot] = self.layout.get(spot, 0) + c
        self._actions.append(added)

    def _chip(self):
        if self.selected is None:
            raise TableError("no chip is selected")
        return self.selected

    def click_on_square(self, casino, table, n):
        if isinstance(n, bool) or n not in CORNERS:
            raise TableError(f"{n!r} names no corner")
        self._place([(n, self._chip())])

    def click_on_black(self, casino, table):
        self._place([(BLACK_SPOT, self._chip())])

    def click_at_repeat(self, casino, table, initial_balance, version):
        # Like the real control, it does nothing while there is no earlier bet.
        self._place(list(self.last_bet.items()))

    def click_at_double(self, casino, table, initial_balance, version):
        self._place(list(self.layout.items()))

    def click_at_undo(self, casino, table, balance, initial_balance):
        if not self._actions:
            return
        for spot, c in self._actions.pop():
            left = self.layout[spot] - c
            if left:
                self.layout[spot] = left
            else:
                del self.layout[spot]

    # ---- screen, sound and reporting --------------------------------------

    def is_light(self, casino, table):
        return self.light(self) if callable(self.light) else self.light

    def mute(self, casino, table):
        self.muted += 1

    def speak_message(self):
        self.announcements += 1

    def click_at(self, x, y):
        self.screen_clicks.append((x, y))

    def format_time(self, seconds):
        return self.time_format(seconds)

    def save_balance(self, values):
        self.saved_balances.append(list(values))

    def save_data(self, record):
        self.records.append(list(record))

    def send_email(self, casino, table, to_addr, result, currency, base_unit,
                   initial_balance, balance, goal, total_time, strategy, from_addr=None):
        self.emails.append(dict(
            casino=casino, table=table, to_addr=to_addr, result=result,
            currency=currency, base_unit=base_unit, initial_balance=initial_balance,
            balance=balance, goal=goal, total_time=total_time, strategy=strategy,
            from_addr=from_addr))
