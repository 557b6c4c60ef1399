"""`play`: one live Quadrill_Strategy session on the simulated table, with
its chart, records and report e-mail."""

import argparse
import io
import json
import sys
from pathlib import Path

from ..extensions import load
from . import length, options
from .values import address, mode, speed


def check_spins(args):
    if args.spins_column is not None and args.spins is None:
        raise argparse.ArgumentTypeError("--spins-column names a column of --spins FILE, "
                                         "and no --spins was given")


def add_options(p):
    p.description = ("Play one Quadrill_Strategy session on the simulated table (seeded "
                     "wheel or a recorded one, accelerated clock) and write its chart, "
                     "records and report e-mail.")
    p.add_argument("--mode", type=mode, default="Agressive",
                   help='betting mode, the host\'s exact text: "Agressive" or "Conservative" '
                        "(default: %(default)s)")
    options.table(p)
    options.seed(p)
    from ..table_time import option as spin_seconds
    spin_seconds(p)
    p.add_argument("--spins", default=None, metavar="FILE",
                   help="replay a recorded wheel: one number 0-36 a line, one line of numbers "
                        "apart by spaces or commas, or a column of a CSV file; - reads standard "
                        "input; the session ends when the recording runs out")
    p.add_argument("--spins-column", default=None, metavar="NAME|N",
                   help="the CSV column of the numbers, by header name (in any letter "
                        "case) or 1-based position "
                        '(default: a column named "number", or the only one)')
    p.add_argument("--speed", type=speed, default=1000.0,
                   help="simulated seconds per real second; 0 waits not at all "
                        "(default: %(default)s)")
    p.add_argument("--to", type=address, default="player@example.invalid", metavar="ADDRESS",
                   help="address of the report e-mail, which is only written "
                        "(default: %(default)s)")
    options.files(p)
    options.check(p, check_spins)


def run(args):
    from ..charts import balance_chart  # noqa: F401  (no matplotlib: one line, before the session)
    from ..outputs import write_files
    from ..play import play_session
    from ..recording import read_recording
    from ..records import session_files
    # Everything the session needs is checked before it plays.
    recorded = args.spins is not None  # the recording bounds the session
    length.check([(args.base_unit, args.goal, args.max_loss)], 1, args.long or recorded,
                 "session", length.LIVE)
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
    from ..outcome import stats
    settings = dict(session.settings, recording=args.spins, to=session.email["to_addr"])
    found = stats(session)
    found["pauses"] = [{"after_spin": after, "ticks": ticks} for after, ticks in session.pauses]
    return dict(command="play", settings=settings, **found,
                email={"to": session.email["to_addr"], "from": session.email["from_addr"]},
                files={name: str(path) for name, path in paths.items()})


def _span(seconds):
    return f"{seconds:.1f} s" if seconds < 120 else f"{seconds / 60:.1f} min"


def report(session, paths):
    from ..outcome import limits, money_text, result, source, stats
    record, mail, table = session.record, session.email, session.table
    target, floor = limits(session.settings)
    print(f"  result:        {result(session)} ({source(session.settings)})")
    print(f"  how it ended:  {session.ending[1]}")
    print(f"  final balance: {money_text(record[6])} (from {money_text(record[4])}; target "
          f"balance {money_text(target)}, floor {money_text(floor)})")
    unbet = len(table.spins) - len(table.reads)
    print(f"  spins:         {len(table.reads)}"
          + (f" (and {unbet} the table spun without a bet, during pauses)" if unbet else ""))
    t = stats(session)["time_at_table"]
    print(f"  duration:      {t['minutes']:.1f} minutes at the table: {len(table.reads)} spins "
          f"at {t['spin_seconds']:g} s (--spin-seconds), {t['table_seconds'] / 60:.1f} min, "
          f"plus the strategy's own waits, {_span(t['waits_seconds'])} (its clock "
          f"says {record[8]}: the waits alone)")
    print(f"  table ledger:  net {table.net / 100:+.2f} (staked {table.staked / 100:.2f}, "
          f"returned {table.returned / 100:.2f})")
    pauses = session.pauses
    if pauses:
        print(f"  pauses:        {len(pauses)}, after spins "
              + ", ".join(str(p[0]) for p in pauses))
    print(f"  report e-mail: to {mail['to_addr']}, from {mail['from_addr']} (written, not sent)")
    folder = Path(next(iter(paths.values()))).parent
    print(f"  files in {folder}: " + ", ".join(sorted(paths)))
