"""Work spread over worker processes, watched so that a run always ends.

Each worker takes one chunk at a time over its own pipe and sends back the
chunk's result. The parent waits on the pipes and on the workers'
sentinels together, so a worker that dies (killed by the out-of-memory
killer, say) ends the run at once with a ToolError naming what happened;
Ctrl-C, or any error, ends it too. Every way out kills the workers that are
left and reaps them: no process outlives the run. A worker whose parent
dies sees its pipe close and ends.
"""

import multiprocessing
import signal
from multiprocessing.connection import wait

from .errors import ToolError


def cap(asked, cores, work):
    """(processes, why it is fewer than asked, or None): `asked` (None:
    every core) held to the cores and to one process per piece of work."""
    bound = max(1, min(cores, work))
    if asked is None or asked <= bound:
        return asked or bound, None
    return bound, ("the cores this process may use" if cores <= work
                   else "one per session to play")


def _serve(conn, job, inherited):
    # Ctrl-C is the parent's to handle: it ends the workers itself. The
    # signal is held back from the fork until it is ignored here.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    _hold_ctrl_c(False)
    for other in inherited:     # the parent's ends of the pipes, inherited by a fork
        other.close()
    while True:
        try:
            chunk = conn.recv()
        except EOFError:        # the parent has gone
            return
        if chunk is None:
            return
        try:
            result = ("done", job(chunk))
        except Exception as exc:  # the parent raises it
            result = ("error", exc)
        try:
            conn.send(result)
        except OSError:         # the parent has gone
            return
        except Exception as exc:  # an exception that does not pickle
            _hand(conn, ("error", RuntimeError(f"{type(exc).__name__}: {exc}")))


def how_it_ended(process):
    code = process.exitcode
    if code is not None and code < 0:
        try:
            name = signal.Signals(-code).name
        except ValueError:
            name = "a signal"
        return f"killed by signal {-code}, {name}"
    return f"exit status {code}"


class Pool:
    """`processes` workers, each running `job(chunk)` for the chunks it is handed."""

    def __init__(self, job, processes):
        method = "fork" if "fork" in multiprocessing.get_all_start_methods() else "spawn"
        context = multiprocessing.get_context(method)
        self.workers = []       # (process, the parent's end of its pipe)
        try:
            for _ in range(processes):
                mine, theirs = context.Pipe()
                # A forked worker holds copies of the parent's ends, its own
                # too: it closes them, so that the parent's exit closes its pipe.
                inherited = [c for _, c in self.workers] + [mine] if method == "fork" else []
                p = context.Process(target=_serve, args=(theirs, job, inherited),
                                    daemon=True)
                _hold_ctrl_c(True)
                try:
                    p.start()
                    # Known before a held Ctrl-C can end the set-up: then
                    # close() below kills it too.
                    self.workers.append((p, mine))
                finally:
                    _hold_ctrl_c(False)
                theirs.close()
        except BaseException:
            self.close(kill=True)
            raise

    def run(self, chunks, done=None):
        """The results of `chunks`, in their order; done(k, result) is called
        as each chunk k comes back."""
        results, todo, busy = [None] * len(chunks), list(range(len(chunks)))[::-1], {}
        for p, conn in self.workers:
            if todo:
                busy[conn] = todo.pop()
                _hand(conn, chunks[busy[conn]])
        by_sentinel = {p.sentinel: (p, conn) for p, conn in self.workers}
        while busy:
            ready = wait(list(busy) + list(by_sentinel), timeout=0.5)
            for conn in [r for r in ready if r in busy]:
                try:
                    kind, value = conn.recv()
                except (EOFError, ConnectionResetError):
                    # The worker died (a reset when it left a chunk unread):
                    # its sentinel says how.
                    continue
                if kind == "error":
                    raise value
                k = busy.pop(conn)
                results[k] = value
                if done:
                    done(k, value)
                if todo:
                    busy[conn] = todo.pop()
                    _hand(conn, chunks[busy[conn]])
            for sentinel in [r for r in ready if r in by_sentinel]:
                p, conn = by_sentinel[sentinel]
                p.join()
                raise ToolError(f"a worker process died ({how_it_ended(p)}); "
                                "nothing was written")
        return results

    def close(self, kill=False):
        """Ends every worker: asked to stop, or killed at once when `kill`
        (or when one does not stop within a moment)."""
        for p, conn in self.workers:
            if kill:
                p.kill()
            else:
                _hand(conn, None)
        for p, conn in self.workers:
            p.join(timeout=None if kill else 2)
            if p.exitcode is None:
                p.kill()
                p.join()
            conn.close()
        self.workers = []

    def __enter__(self):
        return self

    def __exit__(self, kind, *exc):
        self.close(kill=kind is not None)
        return False


def _hold_ctrl_c(hold):
    if hasattr(signal, "pthread_sigmask"):
        signal.pthread_sigmask(signal.SIG_BLOCK if hold else signal.SIG_UNBLOCK,
                               {signal.SIGINT})


def _hand(conn, chunk):
    # A worker that has died takes nothing: its sentinel tells the rest.
    try:
        conn.send(chunk)
    except OSError:
        pass
