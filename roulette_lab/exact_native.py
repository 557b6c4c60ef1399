"""The bridge to the native solver, roulette_lab._exact: the size check
before the work, then the solve. None wherever the native solver does not
apply (the caller walks the states in Python instead)."""

try:
    from . import _exact
except ImportError:     # not built: every answer comes from the walk
    _exact = None


def available():
    return _exact is not None


def _fits(size, budget, error):
    memory, work = budget
    if size["bytes"] > memory:
        raise error(f"the exact solve of these limits needs about {size['bytes'] / 1e9:.1f} GB, "
                    f"above its budget of {memory / 1e9:.1f} GB")
    if size["work"] > work:
        raise error(f"the exact solve of these limits would take some {size['work'] / 1e9:.0f} "
                    f"billion steps, many minutes")


def fits(base_unit, initial_balance, goal, max_loss, budget, error):
    """True when the native plan applies and its size fits the budget;
    `error` raised when it does not fit; False where there is no plan."""
    if _exact is None:
        return False
    size = _exact.size(base_unit, initial_balance, goal, max_loss)
    if size is None:
        return False
    _fits(size, budget, error)
    return True


def solve(base_unit, initial_balance, goal, max_loss, solver, progress, budget, error,
          analyse=False):
    """The native solver's dict (see roulette_lab/solver/module.cpp), or None."""
    if _exact is None:
        if solver == "native":
            raise ValueError("the native solver roulette_lab._exact is not built")
        return None
    size = _exact.size(base_unit, initial_balance, goal, max_loss)
    if size is not None:
        _fits(size, budget, error)
        # The tree may not hold more nodes than the memory budget pays for.
        found = _exact.solve(base_unit, initial_balance, goal, max_loss, analyse=analyse,
                             progress=progress, max_nodes=max(1000, budget[0] // 240))
        if found["native"]:
            return found
        reason = found["reason"]
        if reason == "too wide":
            raise error("the exact solve of these limits has more progression branches "
                        "than its memory budget holds")
    else:
        reason = "the amounts are not proven exact in whole cents"
    if solver == "native":
        raise ValueError(f"the native solver does not apply here: {reason}")
    return None


def spins(base_unit, initial_balance, goal, max_loss, sessions, seed, max_rounds, progress):
    """Spins of simulated sessions on the native plan, or None."""
    if _exact is None:
        return None
    return _exact.spins(base_unit, initial_balance, goal, max_loss, sessions, seed, max_rounds,
                        progress=progress)
