"""How a played session ended, and its figures, in the tool's one money format."""


ENDINGS = {
    "goal": "goal reached",
    "floor": "the next stake would cross the floor",
    "corner-limit": "the corner limit is below the stake",
    "recording": "the recording ran out",
}


def limits(settings):
    """(target balance, floor) as two-decimal balances, compared as the
    session compares its raw bounds (cents.limits)."""
    from .cents import limits as in_cents
    return in_cents(settings["balance"], settings["goal"], settings["max_loss"])


def money_text(value):
    """An amount in the one format of the tool's texts: two decimals, or every
    decimal an amount has beyond whole cents (a base unit of 0.126)."""
    return f"{value:.2f}" if round(value, 2) == value else repr(value)


def ending(settings, record, table):
    """(reason key, sentence) of how the session ended: the goal, or which check
    stopped the next bet."""
    target, floor = limits(settings)
    final = record[6]
    limit = table.limit
    if final >= target:
        return "goal", (f"goal reached: the balance {money_text(final)} is at or above the "
                        f"target balance {money_text(target)}")
    if limit.stopped == "recording":
        n = len(table.recording)
        played = "its one recorded number was" if n == 1 else f"all {n} recorded numbers were"
        return "recording", f"the recording ran out: {played} played"
    if limit.stopped == "corner":
        return "corner-limit", (f"the corner limit is below the stake: the next bet needed "
                                f"{money_text(limit.refused)} a corner, the table allows "
                                f"{money_text(float(limit))}")
    return "floor", (f"the next stake would cross the floor: it would take the balance "
                     f"{money_text(final)} below the floor {money_text(floor)}")


def result(session):
    """The session's result as the tool's outputs book it: the host's, but
    "recording" for a session the recording ended (the host books it as if
    the table's limit had: "Table Limit")."""
    return "recording" if session.ending[0] == "recording" else session.record[7]


def source(settings):
    """The wheel a session played: its seed, or its recording."""
    n = settings.get("recording")
    if n is None:
        return f"seed {settings['seed']}"
    return f"a recording of {n} spin{'' if n == 1 else 's'}"


def stats(session):
    """Figures of a played session, money in the currency (floats of whole cents)."""
    table = session.table
    start = round(session.settings["balance"], 2)
    start_cents = round(start * 100)
    peak, drawdown, lowest = start_cents, 0, start_cents
    for cents in session.balances_cents:
        peak = max(peak, cents)
        drawdown = max(drawdown, peak - cents)
        lowest = min(lowest, cents)
    target, floor = limits(session.settings)
    return dict(
        result=result(session), ended=session.ending[0], ended_text=session.ending[1],
        spins=len(table.reads), unbet_spins=len(table.spins) - len(table.reads),
        initial_balance=start, final_balance=session.record[6],
        target_balance=target, floor=floor,
        net=round(session.record[6] - start, 2),
        lowest_balance=lowest / 100, largest_drawdown=drawdown / 100,
        wagered=table.staked / 100, returned=table.returned / 100,
        pauses=len(session.pauses), duration=session.record[8],
        simulated_seconds=round(session.clock.slept, 3),
        time_at_table=time_at_table(session),
    )


def time_at_table(session):
    """The session's time at the table: the spins it bet on at the table's
    pace, plus the strategy's own waits (its pauses and clicks, which the
    table spins through), in seconds."""
    spin_seconds = session.settings["spin_seconds"]
    table = round(len(session.table.reads) * spin_seconds, 3)
    waits = round(session.clock.slept, 3)
    return {"spin_seconds": spin_seconds, "table_seconds": table, "waits_seconds": waits,
            "seconds": round(table + waits, 3), "minutes": round((table + waits) / 60, 2)}
