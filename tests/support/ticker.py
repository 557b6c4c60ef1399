"""A thread that ticks every millisecond while the engine works, to show
whether the engine lets other threads run."""

import contextlib
import threading
import time


class Ticker(threading.Thread):
    """Sleeps 1 ms at a time and records the longest wait between ticks."""

    def __init__(self):
        super().__init__(daemon=True)
        self.halt = threading.Event()
        self.running = threading.Event()
        self.ticks = 0
        self.longest = 0.0

    def run(self):
        last = time.perf_counter()
        self.running.set()
        while not self.halt.is_set():
            time.sleep(0.001)
            now = time.perf_counter()
            self.longest = max(self.longest, now - last)
            self.ticks += 1
            last = now

    def __enter__(self):
        self.start()
        self.running.wait()
        return self

    def __exit__(self, *exc):
        self.halt.set()
        self.join()


@contextlib.contextmanager
def ticking():
    """Yields a list that, after the block, holds the longest gap between
    two ticks in seconds, and how long the block took."""
    result = []
    with Ticker() as ticker:
        time.sleep(0.02)
        start = time.perf_counter()
        yield result
        result.append(time.perf_counter() - start)
    result.insert(0, ticker.longest)
