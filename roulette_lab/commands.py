"""The commands: play here; estimate, search and heatmap in cmd_*.py (the
tour is tour.py)."""

import math
import random
import sys
import time
from pathlib import Path

from .engine import ToolError, load

from .cmd_estimate import SESSIONS, estimate, interval  # noqa: F401
from .cmd_heatmap import heatmap  # noqa: F401
from .cmd_search import search  # noqa: F401


def play(args):
    from .play import play_session
    from .records import write_all
    env = load()
    session = play_session(env, args, sys.stdout)
    paths = write_all(args.out, session)
    report(session, paths)


def report(session, paths):
    record, mail, table = session.record, session.email, session.table
    print(f"  result:        {record[7]}")
    print(f"  final balance: {record[6]} (from {record[4]}, goal {record[5]})")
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
