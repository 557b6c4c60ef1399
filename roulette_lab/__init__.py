"""roulette_lab: the Quadrill strategy on a user's own inputs.

`roulette-lab --help` (installed) or `python -m roulette_lab --help` lists
the commands: the estimate with its confidence interval and the exact
chance, the base-unit search over a table's chips, a played session on the
simulated table (seeded or recorded wheel) with its chart, records and
report e-mail, many sessions of both live modes compared, and the exact
chance over a grid of limits.
"""
