"""Absorbing chains of a session, solved by the expected visits of their
states, for the classic systems (systems.py).

A chain is a list of nodes. A node is a state where one stake, or one run
of stakes, is played: `spins` and `wagered` are what one visit plays on
average, `moves` are (chance, where) with `where` either the index of a
node or an End (the final balance in cents and how the session ends). The
expected visits x of every node from the start solve x = e_start + x Q,
with Q the chances between nodes; from them, each end's chance is the sum
of x_i times the chance of reaching it from node i, and the expected spins
and wagered are sums of x_i times the node's own.

Two shapes of chain are solved, both in one pass over the nodes and in
whatever number type the chances are (floats, or Fractions for checks by
hand): a line, where every node moves only to its neighbours (flat
betting: a gambler's ruin; Martingale over the balances where a
progression starts), and a path into at most one cycle, where every node
has at most one node after it (bold play).
"""

import math
from collections import namedtuple

End = namedtuple("End", "cents, kind")
Node = namedtuple("Node", "spins, wagered, moves")


def line_visits(nodes, start, refine=2):
    """Expected visits of the nodes of a line: node k moves only to k - 1
    and k + 1 (and to ends), so (I - Q^T) x = e_start is tridiagonal and
    solved by elimination without pivoting, which the columns' diagonal
    dominance (each node's chances sum to at most 1) keeps stable. In
    floats, `refine` rounds of refinement follow, each with the residual
    summed in extended precision (math.sumprod), so that long lines near a
    fair game keep the last digits too."""
    one = nodes[start].moves[0][0] ** 0        # 1 in the chances' own type
    up, down = _neighbours(nodes, 0 * one)
    n = len(nodes)
    # Row k: x_k - up[k-1] x_{k-1} - down[k+1] x_{k+1} = [k == start].
    below = [up[k - 1] if k else 0 * one for k in range(n)]
    above = [down[k + 1] if k + 1 < n else 0 * one for k in range(n)]
    pivots, upper = [], []
    for k in range(n):
        pivot = one - (below[k] * upper[k - 1] if k else 0)
        pivots.append(pivot)
        upper.append(above[k] / pivot)
    rhs = [0 * one] * n
    rhs[start] = one
    x = _substitute(below, pivots, upper, rhs)
    if not isinstance(x[start], float):
        return x
    for _ in range(refine):
        residual = [math.sumprod((rhs[k], -x[k], below[k], above[k]),
                                 (1, 1, x[k - 1] if k else 0, x[k + 1] if k + 1 < n else 0))
                    for k in range(n)]
        x = [a + d for a, d in zip(x, _substitute(below, pivots, upper, residual))]
    return x


def _neighbours(nodes, zero):
    """(chance of k -> k + 1, chance of k -> k - 1) of every node of a line."""
    n = len(nodes)
    up, down = [zero] * n, [zero] * n
    for k, node in enumerate(nodes):
        for chance, where in node.moves:
            if isinstance(where, End):
                continue
            if where == k + 1:
                up[k] += chance
            elif where == k - 1:
                down[k] += chance
            else:
                raise ValueError(f"node {k} moves to {where}: not a line")
    return up, down


def _substitute(below, pivots, upper, rhs):
    """x of the factored tridiagonal system for one right-hand side."""
    n = len(rhs)
    y = []
    for k in range(n):
        y.append((rhs[k] + (below[k] * y[k - 1] if k else 0)) / pivots[k])
    x = [0] * n
    for k in range(n - 1, -1, -1):
        x[k] = y[k] + (upper[k] * x[k + 1] if k + 1 < n else 0)
    return x


def path_visits(nodes, start):
    """Expected visits of a chain whose every node has at most one node
    after it: a path from the start, perhaps into one cycle, whose visits
    are those of one pass over it divided by 1 - the chance of going round."""
    x = [0] * len(nodes)
    order, seen = [], {}
    node, mass = start, 1
    while node is not None and node not in seen:
        seen[node] = len(order)
        order.append(node)
        x[node] = mass
        nxt = [(c, w) for c, w in nodes[node].moves if not isinstance(w, End)]
        if len(nxt) > 1:
            raise ValueError(f"node {node} moves to more than one node: not a path")
        node, mass = (nxt[0][1], mass * nxt[0][0]) if nxt else (None, 0)
    if node is not None:        # back to `node`, with `mass` of the pass
        round_trip = mass / x[node]
        for k in order[seen[node]:]:
            x[k] = x[k] / (1 - round_trip)
    return x


def tally(nodes, visits):
    """({End: chance}, expected spins, expected wagered) of solved nodes."""
    ends = {}
    spins = wagered = 0
    for node, x in zip(nodes, visits):
        if not x:
            continue
        spins += x * node.spins
        wagered += x * node.wagered
        for chance, where in node.moves:
            if isinstance(where, End):
                ends[where] = ends.get(where, 0) + x * chance
    return ends, spins, wagered
