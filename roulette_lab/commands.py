"""The commands: estimate, search, play, compare (compare.py), heatmap (the tour is tour.py)."""

import io
import json
import math
import random
import sys
import time
from pathlib import Path

from .engine import ToolError, load
from .exact import exact_chance

SESSIONS = 10000


def interval(percentage, n=SESSIONS, z=1.959964):
    """Wilson's 95 % interval of a share of n sessions, in percent."""
    p = percentage / 100
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return 100 * max(0.0, centre - half), 100 * min(1.0, centre + half)


def _exact_text(args, base_unit, max_states=2_000_000):
    t0 = time.perf_counter()
    try:
        found = exact_chance(base_unit, args.balance, args.goal, args.max_loss, max_states)
    except ValueError as exc:
        return None, f"not computed: {exc}"
    took = time.perf_counter() - t0
    return found, (f"{found.percentage:.4f} % (error below {max(found.error_bound, 1e-16):.0e}; "
                   f"{found.states} states, {took:.2f} s)")


def estimate(args):
    env = load()
    if args.seed is not None:
        random.seed(args.seed)
    t0 = time.perf_counter()
    pct = env.Quadrill.Quadrill_Percentage(args.base_unit, args.balance, args.goal,
                                           args.max_loss, "roulette_lab", True)
    took = time.perf_counter() - t0
    lo, hi = interval(pct)
    print(f"Quadrill_Percentage({args.base_unit}, {args.balance}, {args.goal}, {args.max_loss}): "
          f"{pct} % of {SESSIONS} sessions reach the goal ({took * 1000:.0f} ms)")
    print(f"  95 % confidence interval: {lo:.2f} % to {hi:.2f} %")
    if args.no_exact:
        return
    found, text = _exact_text(args, args.base_unit, args.max_states)
    print(f"  exact chance:             {text}")
    if found is not None and 0 < found.probability < 1:
        se = 100 * math.sqrt(found.probability * (1 - found.probability) / SESSIONS)
        print(f"  the estimate is {(pct - found.percentage) / se:+.2f} standard errors from it")


def search(args):
    env = load()
    Q, sw = env.Quadrill, env.Spinwright
    chips = args.chips or list(env.table.DEFAULT_CHIPS)
    if args.seed is not None:
        random.seed(args.seed)
    estimates = {}
    real = Q.Quadrill_Percentage

    def recording(base_unit, *rest):
        # The search looks the estimate up by name, so this sees each call.
        result = real(base_unit, *rest)
        estimates[len(estimates)] = (base_unit, result)
        return result

    sw.reset()
    sw.use_table(env.table.Table(seed=args.seed, chips=chips))
    Q.Quadrill_Percentage = recording
    try:
        best, pct = Q.Quadrill_Optimal_Base_Unit("Demo Casino", "Demo Table", "USD",
                                                 args.balance, args.goal, args.max_loss,
                                                 "roulette_lab")
    finally:
        Q.Quadrill_Percentage = real
        sw.reset()
    by_chip = dict(estimates.values())
    print(f"  {'chip':>8}  {'estimate':>9}  {'95 % interval':>17}  exact chance")
    for chip in chips:
        if chip not in by_chip:
            print(f"  {chip!s:>8}  {'0.0 %':>9}  not affordable: above the goal, the balance "
                  "or the loss limit")
            continue
        lo, hi = interval(by_chip[chip])
        exact = "skipped" if args.no_exact else _exact_text(args, chip)[1].split(" (")[0]
        print(f"  {chip!s:>8}  {by_chip[chip]:>7} %  {lo:6.2f} % - {hi:6.2f} %  {exact}")
    print(f"  best base unit: {best} with {pct} %")


def play(args):
    from .charts import balance_chart  # noqa: F401  (no matplotlib: one line, before the session)
    from .outputs import write_files
    from .play import play_session
    from .recording import read_recording
    from .records import session_files
    # Everything the session needs is checked before it plays.
    recording = read_recording(args.spins, args.spins_column) if args.spins else None
    env = load()
    if args.json:
        # stdout carries the one JSON object; a terminal still sees the progress.
        stream = sys.stderr if sys.stderr.isatty() else io.StringIO()
    else:
        stream = sys.stdout
    session = play_session(env, args, stream, recording)
    paths = write_files(args.out, session_files(session))
    if args.json:
        print(json.dumps(play_json(session, paths, args)))
    else:
        report(session, paths)


def play_json(session, paths, args):
    """The `play --json` object (its keys are listed in the README)."""
    from .outcome import stats
    settings = dict(session.settings, recording=args.spins, to=session.email["to_addr"])
    found = stats(session)
    found["pauses"] = [{"after_spin": after, "ticks": ticks} for after, ticks in session.pauses]
    return dict(command="play", settings=settings, **found,
                email={"to": session.email["to_addr"], "from": session.email["from_addr"]},
                files={name: str(path) for name, path in paths.items()})


def report(session, paths):
    from .outcome import limits, money_text
    record, mail, table = session.record, session.email, session.table
    target, floor = limits(session.settings)
    print(f"  result:        {record[7]}")
    print(f"  how it ended:  {session.ending[1]}")
    print(f"  final balance: {money_text(record[6])} (from {money_text(record[4])}; target "
          f"balance {money_text(target)}, floor {money_text(floor)})")
    unbet = len(table.spins) - len(table.reads)
    print(f"  spins:         {len(table.reads)}"
          + (f" (and {unbet} the table spun without a bet, during pauses)" if unbet else ""))
    print(f"  duration:      {record[8]} (simulated; {session.clock.slept:.1f} s slept)")
    print(f"  table ledger:  net {table.net / 100:+.2f} (staked {table.staked / 100:.2f}, "
          f"returned {table.returned / 100:.2f})")
    pauses = session.pauses
    if pauses:
        print(f"  pauses:        {len(pauses)}, after spins "
              + ", ".join(str(p[0]) for p in pauses))
    print(f"  report e-mail: to {mail['to_addr']}, from {mail['from_addr']} (written, not sent)")
    folder = Path(next(iter(paths.values()))).parent
    print(f"  files in {folder}: " + ", ".join(sorted(paths)))


def compare(args):
    from .compare import run
    run(args)


def heatmap(args):
    from .charts import heatmap as draw
    grid = []
    t0 = time.perf_counter()
    states = 0
    for goal in args.goals:
        row = []
        for loss in args.losses:
            try:
                found = exact_chance(args.base_unit, args.balance, goal, loss,
                                     args.max_states)
            except ValueError as exc:
                raise ToolError(f"goal {goal}, loss limit {loss}: {exc}") from None
            states += found.states
            row.append(found.probability)
        grid.append(row)
    took = time.perf_counter() - t0
    print(f"  exact chance, %, base unit {args.base_unit}, balance {args.balance} "
          f"({states} states in {took:.2f} s):")
    print("  goal \\ loss limit " + "".join(f"{x!s:>8}" for x in args.losses))
    for goal, row in zip(args.goals, grid):
        print(f"  {goal!s:>17} " + "".join(f"{100 * v:8.2f}" for v in row))
    Path(args.out).mkdir(parents=True, exist_ok=True)
    title = f"Quadrill: exact chance, base unit {args.base_unit}, balance {args.balance}"
    paths = draw(Path(args.out) / "exact-heatmap", args.goals, args.losses, grid, title)
    print("  written: " + ", ".join(str(p) for p in paths))
