"""Work a command hands to a thread of its own while its main work runs
elsewhere: `compare` imports the charts' module (matplotlib, a third of a
second) and asks the exact distribution while its worker processes play.
The main thread imports nothing meanwhile: two threads importing at once
can meet a module the other has only half imported.

`compare` starts the thread only once its worker processes are forked (a
fork while a thread imports could leave the child waiting on a lock the
thread held). Where nothing else works meanwhile (one process), the calls
are made in turn when their results are asked for.
"""

import importlib
import importlib.util
import sys
import threading


def said_at_once(top, module):
    """Imports `module` (a module of this package, relative: ".charts") now
    where `top`, a module it needs, is not installed, so that its error is
    raised before any work; else leaves it for later."""
    name = importlib.util.resolve_name(module, __package__)
    if name not in sys.modules and importlib.util.find_spec(top) is None:
        importlib.import_module(name)


def importer(module):
    """A call that imports `module` (relative, as for said_at_once)."""
    name = importlib.util.resolve_name(module, __package__)
    return lambda: importlib.import_module(name)


class Meanwhile:
    """`calls` (no arguments each), made in order on a thread from `start()`."""

    def __init__(self, *calls):
        self.calls = calls
        self.thread = None
        self.found = None
        self.error = None

    def _run(self):
        try:
            self.found = [call() for call in self.calls]
        except BaseException as exc:    # raised again by results()
            self.error = exc

    def start(self):
        self.thread = threading.Thread(target=self._run, daemon=True, name="meanwhile")
        self.thread.start()

    def results(self):
        """The calls' results, in their order (made now if never started);
        the error of the first that failed is raised here."""
        if self.thread is None:
            self._run()
        else:
            self.thread.join()
        if self.error is not None:
            raise self.error
        return self.found
