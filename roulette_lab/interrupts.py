"""Ctrl-C held back while files are written or made whole (outputs.py,
recovery.py): noted, and delivered once the block ends, so that no block
is left half done and nothing it opened stays open."""

import contextlib
import signal
import threading


@contextlib.contextmanager
def held():
    """Ctrl-C noted, not raised, inside the block (the list it yields is
    not empty once it came); delivered when the block ends."""
    caught = []
    if threading.current_thread() is not threading.main_thread() or \
            signal.getsignal(signal.SIGINT) is None:
        yield caught
        return
    # The handler is swapped inside the try: a Ctrl-C that lands between
    # the swap and the block must not leave it swapped for good.
    old = signal.getsignal(signal.SIGINT)
    try:
        signal.signal(signal.SIGINT, lambda signum, frame: caught.append(signum))
        yield caught
    finally:
        signal.signal(signal.SIGINT, old)
        if caught and old is not signal.SIG_IGN:
            signal.raise_signal(signal.SIGINT)
