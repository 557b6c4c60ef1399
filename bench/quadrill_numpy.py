"""The estimate as a numpy user would write it: all the sessions advanced
together, one spin each per step, as arrays of whole cents.

The same rules as Quadrill_Simulator: a progression deals its corners
(the six pairs (1, 2), (7, 8), ..., (31, 32) shuffled, one number of each
chosen), covers the first four at levels 1 and 2, five at level 3 and all
six from level 4; a level's stake is played while the balance less the stake
stays at or above the floor; a hit pays and returns to level 1, from level 4
on only at or above the break-even mark; a miss goes one level up. Its
draws are numpy's own, so its answer is not the interpreter's, only a
sample of the same chance (the benchmark checks it against the exact one).
"""
import numpy as np

SESSIONS = 10000
PAIR_LOWS = np.arange(6) * 6 + 1          # 1, 7, ..., 31
CORNER = np.uint64(0x1B)                  # n, n + 1, n + 3, n + 4 from n = 0


def ladder(base_unit, initial_balance, goal, max_loss):
    """Stakes and payouts in cents by level (index 0 unused), up to the
    first stake no balance below the goal can afford."""
    span = round((initial_balance + goal) * 100) - round((initial_balance - max_loss) * 100)
    stakes, payouts = [0], [0]
    for level in range(1, 200):
        factor = (4, 8, 20)[level - 1] if level <= 3 else 6 * 2 ** (level - 1)
        stakes.append(round(factor * base_unit * 100))
        payouts.append(round(9 * 2 ** (level - 1) * base_unit * 100))
        if stakes[-1] > span:
            break
    return np.array(stakes, dtype=np.int64), np.array(payouts, dtype=np.int64)


def deal(rng, count):
    """The covered numbers of `count` new progressions, as bit masks of the
    first four, five and six corners."""
    order = rng.permuted(np.tile(np.arange(6), (count, 1)), axis=1)
    lows = PAIR_LOWS[order] + rng.integers(0, 2, size=(count, 6))
    corners = CORNER << lows.astype(np.uint64)
    first4 = np.bitwise_or.reduce(corners[:, :4], axis=1)
    first5 = first4 | corners[:, 4]
    return first4, first5, first5 | corners[:, 5]


def percentage(base_unit, initial_balance, goal, max_loss, rng, sessions=SESSIONS):
    stakes, payouts = ladder(base_unit, initial_balance, goal, max_loss)
    start = round(initial_balance * 100)
    target, floor = start + round(goal * 100), start - round(max_loss * 100)
    top = len(stakes) - 1
    balance = np.full(sessions, start, dtype=np.int64)
    mark = balance.copy()
    level = np.ones(sessions, dtype=np.int64)
    masks = [np.zeros(sessions, dtype=np.uint64) for _ in range(3)]
    yes = 0 if start < target else sessions
    if yes:
        balance = balance[:0]
    while balance.size:
        new = level == 1
        if new.any():
            for mask, dealt in zip(masks, deal(rng, int(new.sum()))):
                mask[new] = dealt
        lvl = np.minimum(level, top)
        stays = balance - stakes[lvl] >= floor
        balance = balance - stakes[lvl]
        spin = rng.integers(0, 37, size=balance.size).astype(np.uint64)
        covered = np.where(level <= 2, masks[0], np.where(level == 3, masks[1], masks[2]))
        hit = ((covered >> spin) & np.uint64(1)).astype(bool)
        balance = balance + np.where(hit, payouts[lvl], 0)
        back = hit & ((level <= 3) | (balance >= mark))
        mark = np.where(back, balance, mark)
        level = np.where(back, 1, np.where(hit, level, level + 1))
        reached = stays & (balance >= target)
        yes += int(reached.sum())
        going = stays & ~reached
        balance, mark, level = balance[going], mark[going], level[going]
        masks = [m[going] for m in masks]
    return round(yes * 100 / sessions, 2)
