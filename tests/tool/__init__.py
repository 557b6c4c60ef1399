"""The tool, roulette_lab: its commands, the exact chance and its solver, the simulated
table, the wheel and the dependency lists."""
