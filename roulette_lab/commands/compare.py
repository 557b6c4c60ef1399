"""`compare`: many seeded live sessions of both modes, side by side.

Seed k plays the same wheel (the table's own generator) and the same corner
draws (the shared `random`, seeded with k) for both modes, so the two columns
are paired. The sessions run in worker processes, a chunk of seeds at a time;
each worker loads the engine once. The simulator's exact final-balance
distribution is drawn over the modes' where `roulette_lab.exact` offers
`analyse`; it describes `Quadrill_Simulator`'s play, not either live mode.
"""

import functools
import io
import json
import math
import sys
import time
from types import SimpleNamespace

from ..extensions import load
from ..outcome import money_text, stats
from ..play import play_session
from ..waiting import cores
from ..workers import cap
from . import length, live_exact, options
from .values import whole

MODES = ("Agressive", "Conservative")
COLUMNS = ("mode", "seed", "result", "ended", "spins", "final_balance", "lowest_balance",
           "largest_drawdown", "pauses", "wagered", "net")
SETTINGS = ("base_unit", "balance", "goal", "max_loss", "pause", "pause_mins", "chips",
            "max_corner")

# compare keeps every session's row in memory: some hundred megabytes here.
MAX_SESSIONS = 100_000

_env = None     # the engine of this process, loaded once


def add_options(p):
    p.description = ("Play N seeded Quadrill_Strategy sessions of each live mode "
                     "(\"Agressive\" and \"Conservative\", the same seeds for both) on the "
                     "simulated table, on all cores; write one CSV row per session, a summary "
                     "and a chart of both modes' final balances.")
    p.add_argument("--sessions", type=lambda t: whole(t, 1, MAX_SESSIONS,
                                                      ", the most the tool keeps in memory"),
                   default=1000, metavar="N",
                   help=f"sessions of each mode, up to {MAX_SESSIONS} (default: %(default)s)")
    options.table(p)
    options.seed(p)
    p.add_argument("--jobs", type=lambda t: whole(t, 1), default=None, metavar="N",
                   help="worker processes, at most one per core this process may use and "
                        "one per session played (default: that many)")
    options.files(p)


def play_many(settings, jobs):
    """Rows (dicts of COLUMNS) of the sessions `jobs`, a list of (mode, seed)."""
    global _env
    if _env is None:
        _env = load()
    rows = []
    for mode, seed in jobs:
        args = SimpleNamespace(**settings, mode=mode, seed=seed, speed=0.0,
                               to="player@example.invalid")
        found = stats(play_session(_env, args, io.StringIO()))
        rows.append(dict(mode=mode, seed=seed, **{k: found[k] for k in COLUMNS[2:]}))
    return rows


def _play_all(settings, work, processes, meanwhile=None):
    """Every session of `work` played, on `processes` worker processes (in
    this one when 1), with one progress line of the sessions done; the
    parent's `meanwhile` (a Meanwhile) is started once the workers are."""
    from ..waiting import Waiting
    from ..workers import Pool
    size = max(1, min(50, math.ceil(len(work) / (4 * processes))))
    chunks = [work[i:i + size] for i in range(0, len(work), size)]
    job = functools.partial(play_many, settings)
    played = [0]

    def done(k, rows):
        # The line's own thread redraws it.
        if k is not None:
            played[0] += len(rows)
            waiting.share = played[0] / len(work)
            waiting.note = f", {played[0]} of {len(work)} sessions"

    label = f"compare, {len(work)} sessions"
    if processes == 1:
        with Waiting(label) as waiting:
            return [row for k, c in enumerate(chunks) for row in _counted(done, k, job(c))]
    # The workers are forked before the progress line's thread starts.
    with Pool(job, processes) as pool, Waiting(label) as waiting:
        if meanwhile is not None:
            meanwhile.start()
        return [row for part in pool.run(chunks, done) for row in part]


def _counted(done, k, rows):
    done(k, rows)
    return rows


def wilson(k, n, z=1.959964):
    """Wilson's 95 % interval of k successes in n, as shares."""
    p = k / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    # At 0 or n successes the bound on that side is exactly 0 or 1 (the formula's
    # rounding would put it a hair inside, excluding the share itself).
    return (0.0 if k == 0 else max(0.0, centre - half),
            1.0 if k == n else min(1.0, centre + half))


def summary(rows):
    """Per mode: sessions, goals, share with its interval, means, endings."""
    out = {}
    for mode in MODES:
        mine = [r for r in rows if r["mode"] == mode]
        n = len(mine)
        goals = sum(1 for r in mine if r["ended"] == "goal")
        endings = {}
        for r in mine:
            endings[r["ended"]] = endings.get(r["ended"], 0) + 1
        lo, hi = wilson(goals, n)
        out[mode] = dict(
            sessions=n, goals=goals, share=goals / n, interval=[lo, hi],
            mean_net=sum(r["net"] for r in mine) / n,
            mean_wagered=sum(r["wagered"] for r in mine) / n,
            mean_spins=sum(r["spins"] for r in mine) / n,
            endings=endings)
    return out


def exact_distribution(settings):
    """(distribution, solver) of the simulator's play, None when the exact
    analysis is not offered, or (None, why) when it could not answer."""
    try:
        from .. import exact
        analyse = exact.analyse
    except (ImportError, AttributeError):
        return None
    try:
        found = analyse(settings["base_unit"], settings["balance"], settings["goal"],
                        settings["max_loss"])
        return [(float(b), float(p)) for b, p in found.distribution], str(found.solver)
    except (ValueError, ArithmeticError, MemoryError) as exc:
        return None, str(exc)


def run(args):
    from ..meanwhile import Meanwhile, importer, said_at_once
    from ..waiting import Waiting
    said_at_once("matplotlib", ".charts")   # a missing matplotlib is said before any work

    length.check([(args.base_unit, args.goal, args.max_loss)], len(MODES) * args.sessions,
                 args.long, "sessions of both modes", length.COMPARE)
    load()      # a missing build is reported before any worker starts
    settings = {k: getattr(args, k) for k in SETTINGS}
    seeds = range(args.seed, args.seed + args.sessions)
    work = [(mode, seed) for mode in MODES for seed in seeds]
    processes, capped = cap(args.jobs, cores(), len(work))
    if capped:
        print(f"roulette_lab: --jobs {args.jobs} capped at {processes}, {capped}",
              file=sys.stderr)
    # While the workers play, this process imports the charts and solves the exact distribution.
    meanwhile = Meanwhile(importer(".charts"), lambda: exact_distribution(settings))
    t0 = time.perf_counter()
    rows = sorted(_play_all(settings, work, processes, meanwhile),
                  key=lambda r: (MODES.index(r["mode"]), r["seed"]))
    took = time.perf_counter() - t0
    with Waiting("compare: the summary, the charts and the files"):
        exact = meanwhile.results()[1]
        modes, paths = _files(args, settings, rows, exact)
    with Waiting("compare: the exact answers of both modes"):
        live = live_exact.for_modes(settings, MODES)
    drawn = exact if exact and exact[0] is not None else None
    if args.json:
        print(json.dumps(dict(
            command="compare", settings=dict(settings, sessions=args.sessions,
                                             first_seed=args.seed),
            processes=processes, seconds=round(took, 3), modes=modes,
            exact=None if not drawn else {"solver": drawn[1], "distribution": drawn[0]},
            sessions=rows, files={n: str(p) for n, p in paths.items()},
            live_exact={m: ({"declined": t} if a is None else
                            live_exact.beside_sampled(a, t, modes[m]))
                        for m, (a, t) in live.items()})))
        return
    _print(args, modes, exact, processes, took, paths, live)


def _files(args, settings, rows, exact):
    """(summary, paths written) of the sessions played, with the exact
    distribution (exact_distribution's answer)."""
    from ..charts import compare_chart
    from ..outputs import write_files
    from ..records import csv_bytes
    modes = summary(rows)
    drawn = exact if exact and exact[0] is not None else None
    finals = {mode: [r["final_balance"] for r in rows if r["mode"] == mode] for mode in MODES}
    files = {"sessions.csv": csv_bytes(COLUMNS, ([r[c] for c in COLUMNS] for r in rows)),
             "summary.csv": csv_bytes(
                 ("mode", "sessions", "goals", "share", "share_low", "share_high", "mean_net",
                  "mean_wagered", "mean_spins"),
                 ([m, s["sessions"], s["goals"], f"{s['share']:.6f}",
                   f"{s['interval'][0]:.6f}", f"{s['interval'][1]:.6f}",
                   f"{s['mean_net']:.4f}", f"{s['mean_wagered']:.4f}",
                   f"{s['mean_spins']:.2f}"] for m, s in modes.items()))}
    files.update(compare_chart(finals, dict(settings, base_unit=args.base_unit), drawn))
    return modes, write_files(args.out, files)


def _print(args, modes, exact, processes, took, paths, live=None):
    runs = ("1 session of each mode, seed {0}" if args.sessions == 1 else
            "{1} sessions of each mode, seeds {0} to {2}").format(
                args.seed, args.sessions, args.seed + args.sessions - 1)
    print(f"  {runs} (the same wheels for both), base unit "
          f"{args.base_unit}, balance {args.balance}, goal {args.goal}, loss limit "
          f"{args.max_loss}: {processes} processes, {took:.1f} s")
    wide = max(9, 2 * len(str(args.sessions)) + 1)    # "goals/sessions" at any count
    print(f"  {'mode':<13} {'goals':>{wide}} {'share':>7}  {'95 % interval':>17}  {'mean net':>9}  "
          f"{'mean wagered':>12}  how they ended")
    for mode, s in modes.items():
        endings = ", ".join(f"{k} {v}" for k, v in sorted(s["endings"].items()))
        goals = f"{s['goals']}/{s['sessions']}"
        print(f"  {mode:<13} {goals:>{wide}} {100 * s['share']:5.1f} %  "
              f"{100 * s['interval'][0]:5.1f} % - "
              f"{100 * s['interval'][1]:5.1f} %  {s['mean_net']:+9.2f}  "
              f"{s['mean_wagered']:12.2f}  {endings}")
    for line in live_exact.compare_lines(modes, live or {}):
        print(line)
    if exact is not None:
        if exact[0] is None:
            print(f"  exact distribution of the simulator's play: not drawn ({exact[1]})")
        else:
            mean = sum(b * p for b, p in exact[0])
            print(f"  drawn over them: the exact final-balance distribution of the "
                  f"estimate's game (neither live mode; {exact[1]} solver), "
                  f"mean final balance {money_text(round(mean, 2))}")
    folder = next(iter(paths.values())).parent
    print(f"  files in {folder}: " + ", ".join(sorted(paths)))
    sys.stdout.flush()
