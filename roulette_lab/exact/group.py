"""One group of states that can return to one another, solved as a system.

Such groups come from rounds that leave the balance where it was or bring
it back (with a base unit whose payouts round to a stake, say): for the
group's values x, (I - Q) x = b, where Q holds the chances between members
and b the chances of "yes" plus those into already solved states times
their values. Q is substochastic and every member can end the session (enough misses
in a row always reach the floor),
so I - Q is invertible and its inverse has row sums equal to the expected
number of rounds spent inside the group, T. The bound on the error of x is
therefore T times the residual (plus the rounding of the residual itself),
plus the largest error of the states the group leads to, which the
substochastic inverse of I - Q never amplifies.
"""

import numpy as np

YES = -1
NO = -2
_ULP = 2.0 ** -53
_DENSE_LIMIT = 1500


def _system(members, edges, value, error):
    where = {m: k for k, m in enumerate(members)}
    rows, cols, data = [], [], []
    b = np.zeros(len(members))
    worst = 0.0
    for k, m in enumerate(members):
        rows.append(k)
        cols.append(k)
        data.append(1.0)
        for chance, j in edges[m]:
            if j == YES:
                b[k] += chance
            elif j == NO:
                continue
            elif j in where:
                rows.append(k)
                cols.append(where[j])
                data.append(-chance)
            else:
                b[k] += chance * value[j]
                worst = max(worst, error[j])
    return rows, cols, data, b, worst


def _solve(rows, cols, data, b):
    """x = A^-1 b and t = A^-1 1, with A given by triplets."""
    n = len(b)
    rhs = np.column_stack([b, np.ones(n)])
    if n <= _DENSE_LIMIT:
        a = np.zeros((n, n))
        np.add.at(a, (rows, cols), data)
        out = np.linalg.solve(a, rhs)
        return a, out[:, 0], out[:, 1]
    try:
        from scipy.sparse import csc_matrix
        from scipy.sparse.linalg import splu
    except ImportError:
        # A refusal of the exact part like any other budget's: the command
        # still answers what it can.
        from .limits import TooWide
        raise TooWide(f"{n} states can return to one another here; solving that many "
                      "needs scipy (pip install scipy)") from None
    a = csc_matrix((data, (rows, cols)), shape=(n, n))
    lu = splu(a)
    return a, lu.solve(b), lu.solve(np.ones(n))


def solve_inflow(members, edges, visits):
    """The expected visits of the group's members, in place: on entry
    visits[m] holds what flows into m from outside the group, and the
    visits x solve (I - Q)^T x = that inflow."""
    where = {m: k for k, m in enumerate(members)}
    rows, cols, data = [], [], []
    for k, m in enumerate(members):
        rows.append(k)
        cols.append(k)
        data.append(1.0)
        for chance, j in edges[m]:
            if j in where:
                rows.append(where[j])
                cols.append(k)
                data.append(-chance)
    inflow = np.array([visits[m] for m in members])
    _, x, _ = _solve(rows, cols, data, inflow)
    for k, m in enumerate(members):
        visits[m] = max(0.0, float(x[k]))


def solve_group(members, edges, value, error):
    """Sets value[m] and error[m] for every member of the group."""
    rows, cols, data, b, worst = _system(members, edges, value, error)
    a, x, t = _solve(rows, cols, data, b)
    residual = float(np.max(np.abs(b - a @ x)))
    rounds = float(np.max(t)) * 1.01
    # Every row has at most three entries: 8 ulps cover the residual's own
    # rounding, and the answer is a probability, clipped to [0, 1].
    bound = worst + rounds * (residual + 8 * _ULP)
    for k, m in enumerate(members):
        value[m] = min(1.0, max(0.0, float(x[k])))
        error[m] = bound
