"""Where the sessions of a walked chain end (walk.Walk): the expected
visits of every state from the start, solved group by group in the order
that sessions pass them; and the spread of their length: the chance of
every number of spins, carried spin by spin over the same chain, or
simulated sessions over it where that is beyond its budget."""

import math
import random

from .walk import NO, YES


def flow(walk):
    """({final balance: chance}, expected stakes, expected spins); the
    expected visits of every state are kept on the walk as `visits`."""
    session, edges, states = walk.session, walk.edges, walk.states
    visits = walk.visits = [0.0] * len(states)
    visits[0] = 1.0
    ends = {}
    wagered = spins = 0.0
    for members in reversed(walk.groups):
        if len(members) == 1:
            i = members[0]
            repeat = sum(c for c, j in edges[i] if j == i)
            if repeat:
                visits[i] /= 1.0 - repeat
            inside = {i}
        else:
            from .group import solve_inflow
            solve_inflow(members, edges, visits)
            inside = set(members)
        for i in members:
            x = visits[i]
            if not x:
                continue
            outs = session.outcomes(states[i])
            if len(outs) == 1:          # the next stake would cross the floor
                ends[outs[0][2]] = ends.get(outs[0][2], 0.0) + x
                continue
            spins += x
            wagered += x * round(session.stake(states[i]), 2)
            for chance, nxt, balance in outs:
                if nxt is YES:
                    ends[balance] = ends.get(balance, 0.0) + x * chance
            for chance, j in edges[i]:
                if j >= 0 and j not in inside:
                    visits[j] += x * chance
    return ends, wagered, spins


def simulate_spins(walk, sessions, seed, max_spins):
    """Spins of up to `sessions` sessions on the chain, fewer once
    `max_spins` are played in all."""
    rng = random.Random(seed)
    edges = walk.edges
    counts, total = [], 0
    while len(counts) < sessions and (not counts or total < max_spins):
        i, n = 0, 0
        while True:
            out = edges[i]
            if out[0][1] == NO and len(out) == 1:
                break
            n += 1
            u = rng.random()
            chance, j = out[0]
            if u >= chance:
                j = out[1][1]
            if j < 0:
                break
            i = j
        counts.append(n)
        total += n
    return counts


def spin_chances(walk, tail, max_work, expected_spins, progress=None):
    """[chance that a session plays n spins for n = 0, 1, ...], carried over
    the chain until less than `tail` of the sessions are still playing, or
    those so far once the work (the chain's moves times the spins) has
    passed `max_work`; None where the moves times `expected_spins` pass it
    at once (the tail lasts longer). `progress`: None or a callable given
    the share done now and then."""
    import numpy as np
    edges = walk.edges
    plays = [i for i, out in enumerate(edges) if not (len(out) == 1 and out[0][1] == NO)]
    if not plays or plays[0] != 0:          # the first stake would cross the floor
        return [1.0]
    moves = sum(len(edges[i]) for i in plays)
    if moves * max(1.0, expected_spins) > max_work:
        return None
    src = np.repeat(np.array(plays, dtype=np.intp), [len(edges[i]) for i in plays])
    chance = np.fromiter((c for i in plays for c, _ in edges[i]), float, moves)
    dst = np.fromiter((j for i in plays for _, j in edges[i]), np.intp, moves)
    on = dst >= 0                           # else the goal is reached with this spin
    src_on, chance_on, dst_on = src[on], chance[on], dst[on]
    src_goal, chance_goal = src[~on], chance[~on]
    stops = np.ones(len(edges), dtype=bool)     # no spin from there: the session ends
    stops[plays] = False
    at = np.zeros(len(edges))
    at[0] = 1.0
    out, left, log_tail = [0.0], 1.0, math.log(tail)
    while left >= tail:
        if progress is not None and len(out) % 64 == 0:
            progress(min(1.0, math.log(left) / log_tail))
        ended = float(at[src_goal] @ chance_goal)
        at = np.bincount(dst_on, weights=at[src_on] * chance_on, minlength=len(edges))
        ended += float(at[stops].sum())
        at[stops] = 0.0
        out.append(ended)
        if (len(out) - 1) * moves > max_work:
            break
        left = float(at.sum())
    return out

