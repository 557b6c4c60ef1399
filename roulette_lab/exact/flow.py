"""Where the sessions of a walked chain end (walk.Walk): the expected
visits of every state from the start, solved group by group in the order
that sessions pass them; the spread of their length exactly, by carrying
the chance of every state forward spin by spin, or from simulated sessions
over the same chain."""

import random

import numpy as np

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


def spin_quantiles(walk, qs, budget):
    """The least n with P(spins <= n) >= q for each of the rising `qs`,
    the chance of every state carried forward spin by spin; None where that
    would pass `budget` state-spins first."""
    edges = walk.edges
    n = len(edges)
    stop = np.array([len(out) == 1 and out[0][1] == NO for out in edges], dtype=bool)
    src, dst, chance, yes_src, yes_chance = [], [], [], [], []
    for i, out in enumerate(edges):
        for c, j in out:
            if j >= 0:
                src.append(i), dst.append(j), chance.append(c)
            elif j == YES:
                yes_src.append(i), yes_chance.append(c)
    src, dst, chance = np.array(src, dtype=np.int64), np.array(dst, dtype=np.int64), \
        np.array(chance)
    yes_src, yes_chance = np.array(yes_src, dtype=np.int64), np.array(yes_chance)
    mass = np.zeros(n)
    mass[0] = 1.0
    ended, spent, found, spins = 0.0, 0.0, [], 0
    while True:
        ended += float(mass[stop].sum())    # these sessions end without a spin more
        mass[stop] = 0.0
        while len(found) < len(qs) and ended >= qs[len(found)]:
            found.append(spins)
        if len(found) == len(qs):
            return tuple(found)
        spent += n
        if spent > budget:
            return None
        ended += float(np.dot(mass[yes_src], yes_chance))
        mass = np.bincount(dst, weights=mass[src] * chance, minlength=n)
        spins += 1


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
