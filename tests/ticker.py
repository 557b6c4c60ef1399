"""A thread that ticks every millisecond while the engine works, to show
whether the engine lets other threads run."""

import contextlib
import threading
import time


@contextlib.contextmanager
def ticking():
    """Yields a list that, after the block, holds the longest gap between
    two ticks in seconds, and how long the block took."""
    gaps = []
    done = threading.Event()

    def tick():
        last = time.perf_counter()
        while not done.is_set():
            time.sleep(0.001)
            now = time.perf_counter()
            gaps.append(now - last)
            last = now

    ticker = threading.Thread(target=tick)
    ticker.start()
    result = []
    try:
        time.sleep(0.02)
        start = time.perf_counter()
        yield result
        result.append(time.perf_counter() - start)
    finally:
        done.set()
        ticker.join()
    result.insert(0, max(gaps))
