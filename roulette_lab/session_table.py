"""The simulated table of a played session: the stand-in's table with an
optional recorded wheel, and a corner limit that notes the session's checks."""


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
