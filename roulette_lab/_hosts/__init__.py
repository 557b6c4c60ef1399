"""Stand-ins for the host's own modules (Spinwright, Live_Graph, Percentages),
for pyautogui, and the simulated table the Spinwright stand-in plays on.

They belong to roulette_lab and are never top-level modules of an
installation, so a host's own modules and a real pyautogui are never
shadowed. The tool's own process registers them under the host's names
when it runs (`roulette_lab.extensions.load`), because Quadrill imports them by
name; the tests put this folder on sys.path in the host's place.
"""
