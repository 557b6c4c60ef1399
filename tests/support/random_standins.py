"""`random` stand-ins shared by the tests."""


class Delegate:
    """A `random` for the module that draws from `rng` through Python code.

    The native path's guard cannot see through it, so every draw takes the
    exact path, and the draws are those of `rng`.
    """

    def __init__(self, rng):
        self.rng = rng

    def shuffle(self, x):
        return self.rng.shuffle(x)

    def choice(self, seq):
        return self.rng.choice(seq)
