"""One question to the exact solvers, settled before any work: the four
amounts checked, "goal already reached" tested, the solver that answers
chosen and the size of its solve checked; then the one place that takes
the native solver's answer, else the walk's.

The native solver works where the native plan proves whole cents exact and
every reset of a progression lands at or above its start; everything else
(odd base units such as 0.005, amounts beyond the proven bounds, int or
float subclasses) goes to the Python walk of every state (walk.py).
"""

from dataclasses import dataclass

from . import native
from .limits import check_amounts, check_solver
from .size import check_walk
from .walk import YES, Session, Walk


@dataclass(frozen=True)
class ExactChance:
    probability: float      # of "yes", from 0 to 1
    error_bound: float      # |probability - true value| is at most this
    states: int             # progression starts (native) or states walked (python)
    largest_group: int      # most states that can return to one another (python)
    solver: str = "python"  # "native" or "python"

    @property
    def percentage(self):
        return 100 * self.probability


class Question:
    """What `Quadrill_Simulator(base_unit, initial_balance, goal, max_loss)`
    is asked, checked: TypeError / ValueError for amounts no session can be
    solved for, TooWide for limits whose solve does not fit the budget or,
    for the walk, `max_states` states; ValueError for `solver="native"`
    where it does not apply."""

    def __init__(self, base_unit, initial_balance, goal, max_loss, max_states=2_000_000,
                 solver=None):
        check_amounts(base_unit, initial_balance, goal, max_loss)
        check_solver(solver)
        self.amounts = (base_unit, initial_balance, goal, max_loss)
        self.max_states = max_states
        self.solver = solver
        self.session = Session(*self.amounts)
        # Set by a caller that asks for the chance, then for the money at
        # risk: the walk of the first is kept for the second.
        self.keep_walk = False
        self._walked = None
        self.reached = self.session.settled(self.session.start) == YES
        # Where the goal is reached already no solver works; the answer
        # names the one that would have.
        self.reached_by = "python" if solver == "python" else "native"
        self.native = (not self.reached and solver != "python"
                       and native.applies(*self.amounts, solver))
        if not (self.reached or self.native):
            check_walk(*self.amounts, max_states)

    def answer(self, if_reached, by_native, by_walk):
        """if_reached() where the goal is reached already; else by_native()
        where the native solver applies and answers (None where its solve
        finds that it does not); else by_walk()."""
        if self.reached:
            return if_reached()
        if self.native:
            found = by_native()
            if found is not None:
                return found
            check_walk(*self.amounts, self.max_states)
        return by_walk()

    def walk(self, progress=None):
        """The Python walk, run: (Walk, probability, error bound); run once
        where `keep_walk` is set."""
        if self._walked is not None:
            return self._walked
        w = Walk(self.session, self.max_states, tick=progress)
        p, err = w.run()
        if self.keep_walk:
            self._walked = w, p, err
        return w, p, err

    def chance(self, progress=None):
        """The exact probability of "yes", as an ExactChance. `progress`:
        None or a callable given the share done (0 to 1, or None while
        unknown) now and then; what it raises ends the solve."""
        def by_native():
            found = native.solve(*self.amounts, self.solver, progress)
            if found is None:
                return None
            return ExactChance(found["probability"], found["error_bound"], found["starts"], 1,
                               "native")

        def by_walk():
            w, p, err = self.walk(progress)
            return ExactChance(p, err, len(w.low), w.largest, "python")

        return self.answer(lambda: ExactChance(1.0, 0.0, 0, 0, self.reached_by), by_native,
                           by_walk)
