"""One live `Quadrill_Strategy` session on the simulated table.

The session runs unchanged; only what it looks up in its module namespace
is bound for the call: `time` to a recording clock that sleeps only move
(so a pause of minutes passes in moments), and `Live_Graph` to the
recording stand-in's window with a hook that drives the progress line.
"""

import random
from dataclasses import dataclass, field
from types import SimpleNamespace

from .clock import SimClock
from .errors import ToolError
from .outcome import ending
from .progress import Progress
from .session_table import RecordingEnded, session_table
from .table_time import SPIN_SECONDS

CASINO = "Demo Casino"
TABLE = "Demo Table"
CURRENCY = "USD"


class LevelTracker:
    """The progression's level, read off the spins the session read: a lost
    spin climbs one level; a win on fewer than six corners ends the
    progression, and so does a six-corner win that brings the balance back
    to where the progression began. Both modes follow these rules."""

    def __init__(self, initial_cents):
        self.level = 1
        self.mark = initial_cents
        self.levels = []        # the level of the bet of each spin read

    def settle(self, spin, balance_cents):
        self.levels.append(self.level)
        if not spin.staked:
            return
        if not spin.returned:
            self.level += 1
        elif len(spin.corners()) < 6 or balance_cents >= self.mark:
            self.level = 1
            self.mark = balance_cents


@dataclass
class Session:
    settings: dict
    table: object
    graph: object
    clock: SimClock
    levels: list
    balances_cents: list        # the ledger's balance after each spin read
    record: list                # what save_data received
    email: dict                 # what send_email received
    saved: list                 # what save_balance received, twice
    pauses: list = field(default_factory=list)   # (after spin, ticks)
    ending: tuple = ()          # (reason key, sentence), see `ending`

    def played(self):
        """The spins the session read, in order."""
        return [self.table.spins[i] for i in self.table.reads]

    def pause_periods(self):
        """(after spin, ticks) for every pause, from the window's calls."""
        periods, current = [], None
        for name, args in self.graph.calls:
            if name != "update_graph":
                continue
            label, spins = args[0], args[1]
            if label.startswith("Pause: "):
                if current is None:
                    current = [spins[-1], 0]
                    periods.append(current)
                current[1] += 1
            else:
                current = None
        return [tuple(p) for p in periods]


def _watch(env, table, tracker, ledger, progress, initial_cents):
    """The update_graph hook: settles newly read spins, shows a line."""
    summed = [0, initial_cents]     # table spins added up, balance after them

    def on_update(label, spins, balances, stake):
        # Only the spins the session read: during a pause the table goes on
        # spinning without a bet, and those spins are no rounds of the session.
        while len(ledger) < len(table.reads):
            spin = table.spins[table.reads[len(ledger)]]
            while summed[0] <= spin.index:
                summed[1] += table.spins[summed[0]].net
                summed[0] += 1
            ledger.append(summed[1])
            tracker.settle(spin, summed[1])
        # The line shows the last spin read as its row of spins.csv does: the
        # balance after it, and the level and stake of its bet.
        balance = ledger[-1] if ledger else initial_cents
        text = f"spin {len(ledger):>4}  balance {env.table.cents_text(balance):>9}"
        if ledger:
            last = table.spins[table.reads[-1]]
            text += (f"  level {tracker.levels[-1]:>2}  "
                     f"stake {env.table.cents_text(last.staked)}")
        if label.startswith("Pause: "):
            progress.pause(text + f"  pause, {label[7:]} left")
        else:
            progress.spin(text, len(ledger))
    return on_update


def play_session(env, args, stream, recording=None):
    """Plays one session with the options of `play`; returns a Session.
    `recording`: the numbers of a recorded wheel, replayed instead of the seeded one."""
    sw, Q = env.Spinwright, env.Quadrill
    chips = args.chips or list(env.table.DEFAULT_CHIPS)
    max_bets = (1000, 1000, 1000, args.max_corner)
    sw.reset()
    table = sw.use_table(session_table(env.table.Table)(
        seed=args.seed, chips=chips, max_bets=max_bets, recording=recording))
    # The corner draw gets a stream of its own: seeded with the wheel's own
    # number it would replay the wheel's outputs, and the numbers that come
    # up would follow the corners drawn.
    random.seed(None if args.seed is None else f"corners {args.seed}")
    initial_cents = env.table.to_cents(round(args.balance, 2), "balance")
    tracker, ledger = LevelTracker(initial_cents), []
    progress = Progress(stream)
    hook = _watch(env, table, tracker, ledger, progress, initial_cents)

    class ProgressGraph(env.Live_Graph.LiveGraph):
        def update_graph(self, label, spins, balances, stake):
            super().update_graph(label, spins, balances, stake)
            hook(label, spins, balances, stake)

    clock = SimClock(args.speed)
    bound = {"time": Q.time, "Live_Graph": Q.Live_Graph}
    Q.time = clock
    Q.Live_Graph = SimpleNamespace(LiveGraph=ProgressGraph)
    first = len(env.Live_Graph.instances)
    try:
        Q.Quadrill_Strategy(CASINO, TABLE, CURRENCY, args.base_unit, args.balance, args.goal,
                            args.max_loss, [args.pause, args.pause_mins, args.mode], args.to,
                            "roulette_lab", True)
    except env.table.TableError as exc:
        raise ToolError(f"the table refused a bet: {exc} (--chips sets its rack)") from None
    except RecordingEnded:
        raise ToolError("the recording ran out with a bet on the table") from None
    finally:
        Q.time, Q.Live_Graph = bound["time"], bound["Live_Graph"]
        progress.close()
        sw.reset()
    graph = env.Live_Graph.instances[first]
    del env.Live_Graph.instances[first:]
    settings = dict(mode=args.mode, seed=args.seed, base_unit=args.base_unit,
                    balance=args.balance, goal=args.goal, max_loss=args.max_loss,
                    pause=args.pause, pause_mins=args.pause_mins, chips=chips,
                    max_corner=args.max_corner,
                    recording=None if recording is None else len(recording),
                    spin_seconds=getattr(args, "spin_seconds", SPIN_SECONDS))
    session = Session(settings, table, graph, clock, tracker.levels, ledger,
                      table.records[-1], table.emails[-1], table.saved_balances[-2:])
    session.pauses = session.pause_periods()
    session.ending = ending(settings, session.record, table)
    return session
