"""roulette_lab: the Quadrill strategy on a user's own inputs.

`roulette-lab --help` (installed) or `python -m roulette_lab --help` lists
the commands: the estimate with its confidence interval, the exact chance
and the money at risk, the base-unit search over a table's chips, a played
session on the simulated table (seeded or recorded wheel) with its chart,
records and report e-mail, many sessions of both live modes compared, and
the exact chance over a grid.
"""
import os as _os

# One BLAS thread, unless the user chose: numpy (which Quadrill's imageio
# loads) starts a BLAS thread per core at import, and they spin for a while
# (a tenth of a second of a short run on a busy machine), and the exact walk's
# linear algebra is many small dense solves, which one thread runs several
# times faster than a pool fighting over the cores. The tool's own threads and
# processes are its parallel work. Only takes effect where numpy is not loaded
# yet.
_os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")


def _add_built_modules():
    # The package's private extension modules (roulette_lab._exact) are
    # built into <lib dir>/roulette_lab in a checkout; an installed wheel has
    # them in this folder already.
    import os
    from .extensions import lib_dir
    built = lib_dir()       # None where the modules are installed
    folder = None if built is None else os.path.join(str(built), "roulette_lab")
    if folder and os.path.isdir(folder) and folder not in __path__:
        __path__.append(folder)


_add_built_modules()
del _add_built_modules
