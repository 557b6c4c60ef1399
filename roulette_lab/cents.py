"""The session's target and floor as two-decimal balances, from the
engine's own comparisons.

The engine keeps every balance at two decimals (`round(x, 2)`) but tests
it against the raw float sums `initial_balance + goal` and
`initial_balance - max_loss` of its rounded amounts: 100.1 - 0.4 is
99.69999999999999, 0.1 + 0.2 is 0.30000000000000004. Against such a
bound a two-decimal balance is at or above it exactly when its cents are at
or above the least whole cent that is: the target is stated as that
balance, so that `balance >= target` agrees with the engine's "yes". The
floor check is made on the unrounded `balance - stake`, whose rounded
balance may land a float below the raw floor (6.08 - 1.02 is
5.0600000000000005; a stake can leave 5.06): the floor is the difference in
whole cents, and `balance <= floor` finds the sessions that ended on it.
"""


def cents(amount):
    """An amount as the engine rounds it, in whole cents."""
    return round(round(amount, 2) * 100)


def least_cents(bound):
    """The least whole number of cents c whose balance (c / 100, the
    two-decimal float) is at or above `bound`."""
    c = round(bound * 100)
    while c / 100 < bound:
        c += 1
    while (c - 1) / 100 >= bound:
        c -= 1
    return c


def limits(initial_balance, goal, max_loss):
    """(target balance, floor) as two-decimal balances: the least balance
    the engine counts as the goal reached, and the balance less the loss
    limit in whole cents."""
    start = round(initial_balance, 2)
    target = start + round(goal, 2)
    return least_cents(target) / 100, (cents(start) - cents(max_loss)) / 100
