"""The progress line of a solve, and solves run on every core.

On a terminal, a solve that has taken more than half a second shows one
line on standard error, rewritten in place, with the share done; it is
wiped when the solve ends. While it is open (`with`), a thread redraws it
every half second, so the clock moves also while a solver or the engine
works without calling back (both let other threads run). Elsewhere (a
pipe, a log, --json) nothing is written. Ctrl-C ends a solve at once: the
main thread's solve sees the signal itself; the other threads' solves see
`stop` at their next report (a few hundredths of a second) and end."""

import os
import sys
import threading
import time


class Stopped(Exception):
    """A solve ended because another one, or the user, stopped the run."""


class Waiting:
    """Progress callback for the solvers (called with the share done, 0 to
    1, or None while unknown), and the line it shows."""

    def __init__(self, label, stream=None, after=0.5):
        self.label = label
        self.stream = sys.stderr if stream is None else stream
        self.tty = bool(getattr(self.stream, "isatty", lambda: False)())
        self.after = after
        self.start = time.monotonic()
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.width = 0
        self.share = None
        self.note = ""
        self.ticker = None
        self.ended = threading.Event()

    def __call__(self, share):
        if self.stop.is_set():
            raise Stopped
        if share is not None:
            self.share = share
        self.show()

    def check(self, share=None):
        """The callback of one solve among many: it only stops."""
        if self.stop.is_set():
            raise Stopped

    def show(self, note=None):
        if note is not None:
            self.note = note
        took = time.monotonic() - self.start
        if not self.tty or took < self.after:
            return
        done = "" if self.share is None else f" {100 * self.share:.0f} %"
        said = f":{done}{self.note}" if done or self.note else ""
        text = f"  {self.label}{said} ({took:.0f} s; Ctrl-C stops)"
        with self.lock:
            self.stream.write("\r" + text + " " * max(0, self.width - len(text)))
            self.stream.flush()
            self.width = len(text)

    def _tick(self, every):
        while not self.ended.wait(every):
            self.show()

    def close(self):
        self.ended.set()
        if self.ticker is not None:
            self.ticker.join()
            self.ticker = None
        with self.lock:
            if self.width:
                self.stream.write("\r" + " " * self.width + "\r")
                self.stream.flush()
                self.width = 0

    def __enter__(self, every=0.5):
        if self.tty:
            self.ticker = threading.Thread(target=self._tick, args=(every,), daemon=True,
                                           name="progress line")
            self.ticker.start()
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def cores():
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except AttributeError:
        return max(1, os.cpu_count() or 1)


def largest_first(sizes):
    """The indices of `sizes` (values that compare), the largest first, ties
    in their order: the order to hand out jobs in, so that the longest ones
    start at once and the short ones fill the cores that finish early."""
    return sorted(range(len(sizes)), key=sizes.__getitem__, reverse=True)


def solve_all(jobs, label, workers=None, sizes=None):
    """[job() for job in jobs], run on every core with one progress line;
    each job takes the progress callback. `sizes`, when given, ranks the
    jobs by their expected work: the largest is started first. The first
    error (or a Ctrl-C) stops the others and is raised."""
    from concurrent.futures import FIRST_COMPLETED, ThreadPoolExecutor, wait
    results = [None] * len(jobs)
    order = range(len(jobs)) if sizes is None else largest_first(sizes)
    with Waiting(label) as waiting, ThreadPoolExecutor(workers or cores()) as pool:
        pending = {pool.submit(jobs[k], waiting.check): k for k in order}
        try:
            while pending:
                done, _ = wait(pending, timeout=0.1, return_when=FIRST_COMPLETED)
                for future in done:
                    results[pending.pop(future)] = future.result()
                waiting.share = (len(jobs) - len(pending)) / len(jobs) if jobs else 1
                waiting.show(f", {len(jobs) - len(pending)} of {len(jobs)}")
        except BaseException:
            waiting.stop.set()
            for future in pending:
                future.cancel()
            raise
    return results
