"""Plain Python version of the stake ladder, the simulator, the
goal-probability estimate and the best-base-unit search.

The tests compare the engine against it draw for draw, and the benchmark
compiles it as the baseline, so it stays ordinary Python: module-level
`random`, module-level functions called by name, no tricks. Rebind `random`
or `get_base_units` in this module to substitute them.
"""

import math
import random

_INF = float("inf")

# How deep the stuck-balance check looks: beyond every level whose payout a
# float base unit can still express, and far beyond any level a session can
# reach (that takes over a thousand straight misses).
_PAYOUT_LEVELS_CHECKED = 1100

# How deep the still-balance check looks: reaching level 65 takes 64
# straight misses, a chance under 1e-28 per progression, so no session ever
# gets beyond these levels.
_STILL_LEVELS = 64


def get_base_units(casino, table, currency):
    """The chip values the table offers: the host's own query by default."""
    import Spinwright

    return Spinwright.get_base_units(casino, table, currency)


def bet_amount_per_level(level, base_unit):
    if level <= 2:
        bet_amount_per_level = round(4 * base_unit, 2)
    elif level == 3:
        bet_amount_per_level = round(8 * base_unit, 2)
    elif level == 4:
        bet_amount_per_level = round(20 * base_unit, 2)
    elif level >= 5:
        bet_amount_per_level = round(2 ** (level - 3) * 6 * base_unit, 2)
    return bet_amount_per_level


def _some_stake_infinite(unit):
    """Whether a float unit makes some stake infinite: the largest units that
    still convert to float are 6 * 2 ** e for the largest e with a finite
    double."""
    largest = 6.0
    while True:
        try:
            largest_next = math.ldexp(largest, 1)
        except OverflowError:
            return math.isinf(largest * unit)
        largest = largest_next


def _refuse_endless_walk(bet_amount, base_unit, first_stake):
    """Raise ValueError where the walk could never find a window."""
    if bet_amount != bet_amount:
        raise ValueError("nearest_level(): bet_amount %r is not a number" % (bet_amount,))
    if base_unit != base_unit:
        raise ValueError("nearest_level(): base_unit %r is not a number" % (base_unit,))
    if base_unit <= 0:
        raise ValueError("nearest_level(): base_unit %r must be greater than 0" % (base_unit,))
    if bet_amount < first_stake:
        raise ValueError(
            "nearest_level(): bet_amount %r is below the first stake %r of the ladder "
            "for base_unit %r" % (bet_amount, first_stake, base_unit))
    if bet_amount == _INF and not (
        isinstance(base_unit, float) and _some_stake_infinite(base_unit)
    ):
        raise ValueError(
            "nearest_level(): bet_amount %r is above every stake of the ladder for "
            "base_unit %r" % (bet_amount, base_unit))


def nearest_level(bet_amount, base_unit):
    level = 1
    while True:
        low = bet_amount_per_level(level, base_unit)
        if low <= bet_amount and bet_amount <= bet_amount_per_level(level + 1, base_unit):
            if (bet_amount - bet_amount_per_level(level, base_unit)) > (
                bet_amount_per_level(level + 1, base_unit) - bet_amount
            ):
                return level + 1
            return level
        # Looked at once level 1 has no window, and only for this ladder, so
        # every answer the walk can give is still given.
        if level == 1 and bet_amount_per_level is _LADDER:
            _refuse_endless_walk(bet_amount, base_unit, low)
        level += 1


_LADDER = bet_amount_per_level


def _payouts_all_zero(base_unit):
    level = 1
    while level <= _PAYOUT_LEVELS_CHECKED:
        try:
            payout = round(9 * 2 ** (level - 1) * base_unit, 2)
        except OverflowError:
            # The arithmetic gives out before any payout moves the balance.
            return True
        if payout != 0:
            return False
        level += 1
    return True


# Hits of a round at each level (four, five, then six corners of four
# numbers) and its stake and payout units; the wheel has 37 numbers.
_HITS = {1: 16, 2: 16, 3: 20}
_STAKE_UNITS = {1: 4, 2: 8, 3: 20}
# More than 24 hits times the largest rounding step of a payout, 0.005.
_EDGE_SLACK = 0.13


def _house_edge_everywhere(base_unit, unit):
    """Whether every round loses on average (hits * payout < 37 * stake),
    so that the balance drifts down to any floor and the session ends there.

    From level 4 on, 2 ** (level - 1) * (37 * 6 * unit - 24 * 9 * base_unit)
    is the edge of a round but for the payout's rounding; once it is larger
    than any rounding can take, every higher level has it too."""
    margin = 222 * unit - 216 * base_unit
    if not margin > 0:
        return False
    level = 1
    while level <= 3 or not 2 ** (level - 1) * margin > _EDGE_SLACK:
        if level > _PAYOUT_LEVELS_CHECKED:
            return True  # not sure: the session plays as written
        paid = round(_STAKE_UNITS.get(level, 6 * 2 ** (level - 1)) * unit, 2)
        payout = round(9 * 2 ** (level - 1) * base_unit, 2)
        if not _HITS.get(level, 24) * payout < 37 * paid:
            return False
        level += 1
    return True


def _balance_never_moves(base_unit, unit, balance, floor):
    """Whether at every level up to _STILL_LEVELS the floor test lets the
    stake be played and neither the stake nor the payout moves the balance,
    so that every hit resets and only a run of misses could climb."""
    level = 1
    while level <= _STILL_LEVELS:
        stake = _STAKE_UNITS.get(level, 6 * 2 ** (level - 1)) * unit
        if balance - stake < floor:
            return False
        if not round(balance - round(stake, 2), 2) == balance:
            return False
        if not round(balance + round(9 * 2 ** (level - 1) * base_unit, 2), 2) == balance:
            return False
        level += 1
    return True


_STILL = (
    "Quadrill_Simulator: with base unit %r no stake and no payout at any "
    "level a session can reach moves the balance %r, so the session would "
    "never end"
)
_STUCK = (
    "Quadrill_Simulator: base unit %r makes every stake and every payout 0, "
    "so the balance can never move and the session would never end"
)
_NO_END = (
    "Quadrill_Simulator: initial_balance + goal is infinite, so the goal can "
    "never be reached, and with this loss limit and stake unit nothing else "
    "ends the session"
)
_NO_FLOOR = (
    "Quadrill_Simulator: initial_balance - max_loss is not a finite number, "
    "so the loss limit can never end the session and it might never end"
)


def _endless_session(base_unit, initial_balance, goal, max_loss, balance):
    """Why the session can never end, or None.

    Only sessions that would play at least one spin with a finite stake unit
    are looked at; every other input keeps its ordinary answer."""
    if not balance < initial_balance + goal:
        return None
    unit = round(base_unit, 2)
    floor = initial_balance - max_loss
    if balance - 4 * unit < floor:
        return None
    if unit != unit or unit == _INF or unit == -_INF:
        return None
    if unit == 0 and _payouts_all_zero(base_unit):
        return _STUCK % (base_unit,)
    no_floor = floor != floor or floor == -_INF
    if initial_balance + goal == _INF:
        # Only the floor can end it, and only stakes with the house's edge
        # at every level are sure to bring the balance down to it.
        if no_floor or not unit > 0 or not _house_edge_everywhere(base_unit, unit):
            return _NO_END
    elif no_floor and not isinstance(base_unit, (int, float)):
        # Without a floor, int and float units still end (a float stake
        # overflows before a hopeless progression could climb for ever);
        # exact types may not.
        return _NO_FLOOR
    # Amounts too small to change the balance (each rounds to 0 below the
    # level that would pay), or a float balance so large it absorbs them.
    if _balance_never_moves(base_unit, unit, balance, floor):
        return _STILL % (base_unit, balance)
    return None


def _refuse_endless_session(base_unit, initial_balance, goal, max_loss, balance):
    """Raise ValueError, before any draw, for a session that can never end.

    A check that is not sure stays silent: when its own arithmetic fails,
    the session runs and fails at its own place."""
    try:
        reason = _endless_session(base_unit, initial_balance, goal, max_loss, balance)
    except MemoryError:
        raise
    except Exception:
        return
    if reason is not None:
        raise ValueError(reason)


def Quadrill_Simulator(base_unit, initial_balance, goal, max_loss):
    initial_balance = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    session = False
    level = 1
    i_passed = False
    can_i_double = False  # read only once a spin at level 4 has set i_passed
    last_balance = round(initial_balance, 2)
    _refuse_endless_session(base_unit, initial_balance, goal, max_loss, balance)

    while balance < initial_balance + goal:
        if not session:
            squares = [(1, 2), (7, 8), (13, 14), (19, 20), (25, 26), (31, 32)]
            random.shuffle(squares)
            n1 = random.choice(squares[0])
            square_1 = [n1, n1 + 1, n1 + 3, n1 + 4]
            n2 = random.choice(squares[1])
            square_2 = [n2, n2 + 1, n2 + 3, n2 + 4]
            n3 = random.choice(squares[2])
            square_3 = [n3, n3 + 1, n3 + 3, n3 + 4]
            n4 = random.choice(squares[3])
            square_4 = [n4, n4 + 1, n4 + 3, n4 + 4]
            n5 = random.choice(squares[4])
            square_5 = [n5, n5 + 1, n5 + 3, n5 + 4]
            n6 = random.choice(squares[5])
            square_6 = [n6, n6 + 1, n6 + 3, n6 + 4]

        if level == 1:
            bet_amount = 4 * round(base_unit, 2)
        elif level == 2:
            bet_amount = 8 * round(base_unit, 2)
        elif level == 3:
            bet_amount = 20 * round(base_unit, 2)
        elif level == 4 and not i_passed:
            bet_amount = 48 * round(base_unit, 2)
        elif level >= 4 and i_passed and can_i_double:
            bet_amount = 2 ** (level - 1) * 6 * round(base_unit, 2)
        # otherwise: a win below the break-even mark repeats the last stake

        if balance - bet_amount < initial_balance - max_loss:
            break

        balance = balance - round(bet_amount, 2)
        balance = round(balance, 2)

        result = random.choice(range(37))
        if level == 1 and result in square_1 + square_2 + square_3 + square_4:
            balance = balance + round(9 * base_unit, 2)
            balance = round(balance, 2)
            last_balance = round(balance, 2)
        elif level == 1:
            level = 2
            session = True
        elif level == 2 and result in square_1 + square_2 + square_3 + square_4:
            balance = balance + round(18 * base_unit, 2)
            balance = round(balance, 2)
            last_balance = round(balance, 2)
            level = 1
            session = False
        elif level == 2:
            level = 3
            session = True
        elif level == 3 and result in square_1 + square_2 + square_3 + square_4 + square_5:
            balance = balance + round(36 * base_unit, 2)
            balance = round(balance, 2)
            last_balance = round(balance, 2)
            level = 1
            session = False
        elif level == 3:
            level = 4
            session = True
        elif level >= 4 and result in (
            square_1 + square_2 + square_3 + square_4 + square_5 + square_6
        ):
            can_i_double = False
            balance = balance + round(9 * 2 ** (level - 1) * base_unit, 2)
            balance = round(balance, 2)
            if balance >= last_balance:
                level = 1
                session = False
                last_balance = round(balance, 2)
                i_passed = False
            else:
                i_passed = True
        elif level >= 4:
            level = level + 1
            can_i_double = True
            i_passed = True
            session = True

    if balance >= initial_balance + goal:
        return "yes"
    return "no"


def Quadrill_Percentage(base_unit, initial_balance, goal, max_loss, username, already_checked):
    if not already_checked:
        print("Please wait while calculating the probability ...")
    result = 0
    repetition = 10000
    for i in range(repetition):
        if Quadrill_Simulator(base_unit, initial_balance, goal, max_loss) == "yes":
            result += 1
    return round(result * 100 / repetition, 2)


def Quadrill_Optimal_Base_Unit(casino, table, currency, initial_balance, goal, max_loss, username):
    print("Please wait while calculating the optimal base unit ...")
    already_checked = True
    percentages = []
    base_units = get_base_units(casino, table, currency)
    for base_unit in base_units:
        if base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss:
            percentages.append(
                Quadrill_Percentage(
                    base_unit, initial_balance, goal, max_loss, username, already_checked
                )
            )
        else:
            percentages.append(0.0)
    max_percentage = max(percentages)
    index = percentages.index(max_percentage)
    return base_units[index], max_percentage
