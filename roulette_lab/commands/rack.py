"""The chips of a rack as `search` ranks them, with or without a live
mode: which the engine estimates, and the best row."""


def affordable(chip, args):
    """The engine's own test: a chip above the goal, the balance or the loss
    limit is not estimated (it gets 0.0)."""
    return chip <= args.goal and chip <= args.balance and chip <= args.max_loss


def pick(rows, by):
    """The first row with the highest positive `by` among affordable chips."""
    best = None
    for row in rows:
        if row["affordable"] and row[by] is not None and row[by] > 0:
            if best is None or row[by] > best[by]:
                best = row
    return best
