"""A clock that stands in for the `time` module in Quadrill's namespace.

The live session reads the clock with `time()` and paces itself with
`sleep(seconds)`; here a sleep only moves the clock, so a pause of minutes
passes in moments. With a speed above 0 the sleeps are also waited, that
many times faster, in slices of at least 5 ms, so that thousands of short
click pauses cost no system call each. `watch`, when given, sees every
call: watch("time") and watch("sleep", seconds).
"""

import time as real_time


class SimClock:
    def __init__(self, speed=0.0, start=None, watch=None):
        self.now = real_time.time() if start is None else start
        self.speed = speed
        self.watch = watch
        self.slept = 0.0        # seconds slept in all
        self.sleeps = []        # each sleep, in order
        self._owed = 0.0

    def time(self):
        if self.watch:
            self.watch("time")
        return self.now

    def sleep(self, seconds):
        if self.watch:
            self.watch("sleep", seconds)
        self.now += seconds
        self.slept += seconds
        self.sleeps.append(seconds)
        if self.speed > 0:
            self._owed += seconds / self.speed
            if self._owed >= 0.005:
                real_time.sleep(self._owed)
                self._owed = 0.0
