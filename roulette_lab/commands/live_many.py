"""A live mode's exact chance at many settings at once: `search --mode`'s
chips and `heatmap --mode`'s cells. The chances come from
exact.live_chance, one setting a call, solved on worker processes: the
walk of a live chain is native (roulette_lab/solver/live_*) where the
amounts are plain ints and floats, but in Python otherwise, and a Python
walk holds the interpreter's lock, so threads would only take turns. The
settings the most work is expected of are handed out first. Each walk
may hold up to the exact solvers' memory budget, so no more of them run
at once than the memory available holds."""

import functools

from ..errors import ToolError
from .answers import way_round
from .live_exact import SKIP


def chance(mode, max_corner, max_states, amounts, progress=None):
    """The ExactChance of `mode` at `amounts` (base unit, balance, goal, loss limit)."""
    from ..exact import live_chance
    unit, balance, goal, max_loss = amounts
    return live_chance(mode, unit, balance, goal, max_loss, max_corner, max_states, progress)


def _chances(mode, max_corner, max_states, chunk):
    return [chance(mode, max_corner, max_states, amounts) for amounts in chunk]


def work(amounts):
    """What ranks the settings by the work of their walk: its states grow
    with the goal counted in units above all (about as its square), then
    with the loss limit in units."""
    unit, _, goal, max_loss = amounts
    unit = max(round(unit, 2), 0.01)
    return (round(goal / unit), round(max_loss / unit))


def available_memory():
    """The memory available to new processes, in bytes (Linux's MemAvailable),
    or None where it is not known."""
    try:
        with open("/proc/meminfo", encoding="ascii") as f:
            for line in f:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    return None


def processes(jobs, cores, count, memory, budget):
    """How many walks run at once: `jobs` (None: one a core) held to the
    cores, to one a setting and to the walks of `budget` bytes that
    `memory` (None: unknown) holds, at least one."""
    from ..workers import cap
    n, _ = cap(jobs, cores, count)
    return n if memory is None else max(1, min(n, memory // budget))


def solve(mode, max_corner, max_states, settings, label, jobs=None):
    """[ExactChance] of `mode` at each of `settings`, in their order, on up
    to `jobs` worker processes (None: one a core, at most one a setting);
    ToolError for limits too wide for the walk."""
    from ..exact import TooWide, limits
    from ..waiting import Waiting, cores, largest_first
    from ..workers import Pool
    n = processes(jobs, cores(), len(settings), available_memory(), limits.MEMORY_BUDGET)
    order = largest_first([work(s) for s in settings])
    found = [None] * len(settings)
    try:
        if n == 1:
            with Waiting(label) as waiting:
                for n, k in enumerate(order):
                    found[k] = chance(mode, max_corner, max_states, settings[k], waiting.check)
                    _said(waiting, n + 1, len(settings))
            return found
        job = functools.partial(_chances, mode, max_corner, max_states)
        done_count = [0]

        def done(n, result):
            done_count[0] += 1
            _said(waiting, done_count[0], len(settings))

        # The workers are forked before the progress line's thread starts.
        with Pool(job, n) as pool, Waiting(label) as waiting:
            parts = pool.run([[settings[k]] for k in order], done)
        for k, part in zip(order, parts):
            found[k] = part[0]
        return found
    except TooWide as exc:
        raise ToolError(way_round(exc, SKIP)) from None


def _said(waiting, done, total):
    waiting.share = done / total
    waiting.show(f", {done} of {total}")
