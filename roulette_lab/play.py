"""One live `Quadrill_Strategy` session on the simulated table.

The session runs unchanged; only what it looks up in its module namespace
is bound for the call: `time` to a recording clock that sleeps only move
(so a pause of minutes passes in moments), and `Live_Graph` to the
recording stand-in's window with a hook that drives the progress line.
"""

import random
import time as real_time
from dataclasses import dataclass, field
from types import SimpleNamespace

from .engine import ToolError
from .progress import Progress

CASINO = "Demo Casino"
TABLE = "Demo Table"
CURRENCY = "USD"


class SimClock:
    """Stands in for `time`: the clock moves by what is slept. With a speed,
    sleeps are also waited, that many times faster (in slices of at least 5
    ms, so thousands of short click pauses cost no system calls each)."""

    def __init__(self, speed=0.0):
        self.now = real_time.time()
        self.speed = speed
        self.slept = 0.0
        self.sleeps = 0
        self._owed = 0.0

    def time(self):
        return self.now

    def sleep(self, seconds):
        self.now += seconds
        self.slept += seconds
        self.sleeps += 1
        if self.speed > 0:
            self._owed += seconds / self.speed
            if self._owed >= 0.005:
                real_time.sleep(self._owed)
                self._owed = 0.0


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


class RecordingEnded(Exception):
    """A bet is on the table and the recorded wheel has no number left for it."""


class CornerLimit(float):
    """The corner limit as the session receives it from `max_bets`: the table's
    own amount, which also notes the session's comparisons with it.

    The session compares a bet's stake per corner with its corner limit only
    once the loss limit has let the bet through, and stops at the first
    comparison that finds the stake above the limit; so a comparison that
    answered "above" is the one that ended the session at the corner limit.
    On a recorded wheel with no number left it also answers "above": the
    session then stops in order, before a bet that no number could decide."""

    def __new__(cls, value, table):
        limit = super().__new__(cls, value)
        limit.table = table
        limit.stopped = None        # None, "corner" or "recording"
        limit.refused = None        # the stake per corner that stopped the session
        return limit

    def __lt__(self, other):
        # `stake > limit` arrives here: a float subclass's reflected method goes first.
        above = float.__lt__(self, other)
        if above is NotImplemented:
            return above
        if not above and self.table.numbers_left() == 0:
            above, self.stopped = True, "recording"
        elif above:
            self.stopped = "corner"
        if above:
            self.refused = other
        return above


def session_table(base):
    """The simulated table of a played session: `base` (the stand-in's Table)
    with an optional recorded wheel and the noting corner limit."""

    class SessionTable(base):
        def __init__(self, *, recording=None, **kwargs):
            super().__init__(**kwargs)
            self.recording = None if recording is None else list(recording)
            self._played = 0
            self.limit = CornerLimit(self.max_bets_answer[3], self)

        def numbers_left(self):
            if self.recording is None:
                return None
            return len(self.recording) - self._played

        def _next_number(self):
            if self.recording is None:
                return super()._next_number()
            if self.numbers_left() == 0:
                raise RecordingEnded()
            self._played += 1
            return self.recording[self._played - 1]

        def bet_time_closed(self, casino, table):
            # A recorded wheel that has run out never closes an empty round, so
            # the session goes on to its next bet, where the corner limit stops it.
            if self.is_open and self.numbers_left() == 0 and not self.layout:
                return False
            return super().bet_time_closed(casino, table)

        def max_bets(self, casino, table):
            answer = list(self.max_bets_answer)
            answer[3] = self.limit
            return answer

    return SessionTable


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


ENDINGS = {
    "goal": "goal reached",
    "floor": "the next stake would cross the floor",
    "corner-limit": "the corner limit is below the stake",
    "recording": "the recording ran out",
}


def limits(settings):
    """(target balance, floor), as the session forms them from its rounded amounts."""
    balance = round(settings["balance"], 2)
    return balance + round(settings["goal"], 2), balance - round(settings["max_loss"], 2)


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
        return "recording", (f"the recording ran out: all {len(table.recording)} recorded "
                             "numbers were played")
    if limit.stopped == "corner":
        return "corner-limit", (f"the corner limit is below the stake: the next bet needed "
                                f"{money_text(limit.refused)} a corner, the table allows "
                                f"{money_text(float(limit))}")
    return "floor", (f"the next stake would cross the floor: it would take the balance "
                     f"{money_text(final)} below the floor {money_text(floor)}")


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
        result=session.record[7], ended=session.ending[0], ended_text=session.ending[1],
        spins=len(table.reads), unbet_spins=len(table.spins) - len(table.reads),
        initial_balance=start, final_balance=session.record[6],
        target_balance=target, floor=floor,
        net=round(session.record[6] - start, 2),
        lowest_balance=lowest / 100, largest_drawdown=drawdown / 100,
        wagered=table.staked / 100, returned=table.returned / 100,
        pauses=len(session.pauses), duration=session.record[8],
        simulated_seconds=round(session.clock.slept, 3),
    )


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
    random.seed(args.seed)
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
                    recording=None if recording is None else len(recording))
    session = Session(settings, table, graph, clock, tracker.levels, ledger,
                      table.records[-1], table.emails[-1], table.saved_balances[-2:])
    session.pauses = session.pause_periods()
    session.ending = ending(settings, session.record, table)
    return session
