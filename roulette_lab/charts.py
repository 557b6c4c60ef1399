"""Charts as SVG and PNG, drawn off screen (matplotlib's Agg back end).

The balance line is what the `Live_Graph` window received: the balance at
the start of every round and the closing point. The session numbers that
closing point with its spin counter, one past the last spin read, so here it
is drawn at the last spin itself (a point the window already had at that
spin, after a stop by a limit, carried the same balance): one point for the
start and one per decided spin.
"""

import io

from .errors import ToolError


def _interrupted(exc):
    # A Ctrl-C during matplotlib's import can surface as an ImportError.
    while exc is not None:
        if isinstance(exc, KeyboardInterrupt):
            return True
        exc = exc.__cause__ or exc.__context__
    return False


try:
    import matplotlib
except ImportError as exc:
    if _interrupted(exc):
        raise KeyboardInterrupt from None
    raise ToolError("the charts need matplotlib, which is not installed "
                    "(pip install matplotlib)") from None

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the back end is chosen)
from matplotlib.ticker import MaxNLocator  # noqa: E402

from .outcome import ENDINGS, limits, money_text, result, source  # noqa: E402

# Every point stays a vertex of its line, and the SVG is the same for the
# same session (no random ids, no date), so a committed chart can be redrawn.
matplotlib.rcParams.update({"path.simplify": False, "svg.hashsalt": "roulette_lab"})
METADATA = {"svg": {"Date": None}, "png": {"Software": None}}


def balance_points(session):
    """(spin, balance) of the chart: the window's points, the closing one
    placed at the number of decided spins, one point per spin."""
    spins, balances = session.graph.lists[-1]
    decided = len(session.table.reads)
    points = {}
    for x, y in zip(spins[:-1], balances[:-1]):
        points[x] = y
    if spins:
        points[decided] = balances[-1]
    return sorted(points.items())


def _render(fig, stem):
    """{stem.svg: bytes, stem.png: bytes} of the figure, which is then closed."""
    files = {}
    for ext in ("svg", "png"):
        buffer = io.BytesIO()
        fig.savefig(buffer, format=ext, dpi=110, metadata=METADATA[ext])
        files[f"{stem}.{ext}"] = buffer.getvalue()
    plt.close(fig)
    return files


def balance_chart(session, stem="balance"):
    """{stem.svg: bytes, stem.png: bytes}: the session's balance, stakes and pauses."""
    s = session.settings
    points = balance_points(session)
    fig, ax = plt.subplots(figsize=(9, 4.8))
    stakes = ax.twinx()
    spins = session.played()
    staked = [sp.staked / 100 for sp in spins]
    stakes.bar(range(1, len(spins) + 1), staked, width=0.8, color="#c9c9c9", gid="stake",
               label="stake")
    stakes.set_ylabel("stake")
    stakes.set_ylim(0, max(staked + [1]) * 3)
    ax.set_zorder(stakes.get_zorder() + 1)
    ax.patch.set_visible(False)
    for n, (after, ticks) in enumerate(session.pauses):
        ax.axvspan(after + 0.1, after + 0.9, color="#f4b942", alpha=0.5, gid=f"pause-{n}",
                   label="pause" if n == 0 else None)
    ax.plot([p[0] for p in points], [p[1] for p in points], color="#1f5fa8", lw=1.4,
            marker="." if len(points) < 120 else None, gid="balance", label="balance")
    top, floor = limits(s)
    ax.axhline(top, color="#2a9d3f", ls="--", lw=1, gid="target",
               label=f"target balance {money_text(top)} (goal +{money_text(s['goal'])})")
    ax.axhline(floor, color="#b3312c", ls="--", lw=1, gid="floor",
               label=f"floor {money_text(floor)} (loss limit {money_text(s['max_loss'])})")
    ax.xaxis.set_major_locator(MaxNLocator(integer=True))
    ax.set_xlabel("spin")
    ax.set_ylabel("balance")
    ax.set_title(f"Quadrill, {s['mode']}, base unit {s['base_unit']}, {source(s)}: "
                 f"{result(session)} at {money_text(session.record[6])} after "
                 f"{len(spins)} spins\n{ENDINGS[session.ending[0]]}", fontsize=10)
    ax.legend(loc="lower left", fontsize=8, handles=ax.get_legend_handles_labels()[0]
              + stakes.get_legend_handles_labels()[0])
    fig.tight_layout()
    return _render(fig, stem)


def _cumulative(pairs):
    """(xs, ys) of the step line of a distribution given as (value, weight) pairs:
    the share ending at or below each value."""
    weights = {}
    for value, weight in pairs:
        weights[value] = weights.get(value, 0) + weight
    total = sum(weights.values()) or 1
    xs, ys, run = [], [], 0.0
    for value in sorted(weights):
        run += weights[value]
        xs.append(value)
        ys.append(run / total)
    return xs, ys


def compare_chart(finals, settings, exact=None, stem="compare"):
    """{stem.svg, stem.png}: each mode's final balances as the share of its
    sessions ending at or below each balance; `exact`, when given, is
    (distribution, solver) of the simulator's play, drawn over them."""
    fig, ax = plt.subplots(figsize=(9, 4.8))
    colours = {"Agressive": "#1f5fa8", "Conservative": "#d0711b"}
    for mode, values in finals.items():
        xs, ys = _cumulative((v, 1) for v in values)
        ax.step(xs, ys, where="post", color=colours.get(mode), lw=1.6, gid=f"mode-{mode}",
                label=f"{mode}: {len(values)} played sessions")
    if exact is not None:
        distribution, solver = exact
        xs, ys = _cumulative(distribution)
        ax.step(xs, ys, where="post", color="black", lw=1, ls=":", gid="exact",
                label="exact, for comparison: the estimate's game (neither live mode: "
                      "no table, no chips, no pauses)")
    top, floor = limits(settings)
    ax.axvline(top, color="#2a9d3f", ls="--", lw=1, label=f"target balance {money_text(top)}")
    ax.axvline(floor, color="#b3312c", ls="--", lw=1, label=f"floor {money_text(floor)}")
    ax.set_ylim(0, 1.02)
    ax.set_xlabel("final balance")
    ax.set_ylabel("share of sessions ending at or below it")
    ax.set_title(f"Quadrill, both live modes: base unit {settings['base_unit']}, balance "
                 f"{settings['balance']}, goal {settings['goal']}, loss limit "
                 f"{settings['max_loss']}", fontsize=10)
    ax.legend(loc="upper left", fontsize=8)
    fig.tight_layout()
    return _render(fig, stem)


def heatmap(stem, rows, cols, grid, title, row_label="goal", col_label="loss limit",
            playable=None):
    """{stem.svg, stem.png}; grid[i][j]: the chance (0..1) for rows[i] and cols[j];
    playable[i][j] False marks a cell whose unit is not affordable."""
    goals, losses = rows, cols
    fig, ax = plt.subplots(figsize=(1.2 * len(losses) + 2.5, 0.7 * len(goals) + 2))
    image = ax.imshow([[100 * v for v in row] for row in grid], cmap="viridis", vmin=0,
                      vmax=100, origin="lower", aspect="auto")
    for i, row in enumerate(grid):
        for j, v in enumerate(row):
            off = playable is not None and not playable[i][j]
            ax.text(j, i, f"{100 * v:.1f}" + ("\nnot affordable" if off else ""),
                    ha="center", va="center", fontsize=7 if off else 8,
                    color="white" if v < 0.6 else "black")
    ax.set_xticks(range(len(losses)), [str(x) for x in losses])
    ax.set_yticks(range(len(goals)), [str(g) for g in goals])
    ax.set_xlabel(col_label)
    ax.set_ylabel(row_label)
    ax.set_title(title, fontsize=10)
    fig.colorbar(image, ax=ax, label="exact chance of the goal, %")
    fig.tight_layout()
    return _render(fig, stem)


# A bar is at least this share of the balances' span wide, so that it shows.
LEAST_BAR = 1 / 60


def _bars(ends, most_bars):
    """(centres, heights in %, width) of the final-balance bars: one bar a
    balance where few balances lie far enough apart to draw them visibly,
    else `most_bars` equal ranges."""
    balances = sorted({b for b, _ in ends})
    lo, hi = balances[0], balances[-1]
    span = hi - lo
    gap = min((b - a for a, b in zip(balances, balances[1:])), default=1)
    if len(balances) == 1 or gap >= span * LEAST_BAR:
        sums = {}
        for b, p in ends:
            sums[b] = sums.get(b, 0.0) + p
        width = 0.8 * gap if len(balances) > 1 else 1
        return list(sums), [100 * s for s in sums.values()], width
    width = span / most_bars
    sums = {}
    for b, p in ends:
        k = min(most_bars - 1, int((b - lo) / width))
        sums[k] = sums.get(k, 0.0) + p
    return [lo + (k + 0.5) * width for k in sums], [100 * s for s in sums.values()], width * 0.9


def final_balance_chart(stem, analysis, title, most_bars=240):
    """{stem.svg, stem.png}: the chance of every final balance, grouped into
    at most `most_bars` equal ranges; the target and the floor marked."""
    xs, heights, width = _bars(analysis.distribution, most_bars)
    fig, ax = plt.subplots(figsize=(9, 4.2))
    # The bars over the target's and the floor's lines, which would hide a bar at either.
    ax.bar(xs, heights, width=width, color="#1f5fa8", gid="chance", zorder=3)
    ax.axvline(analysis.target, color="#2a9d3f", ls="--", lw=1, zorder=2,
               label=f"target balance {money_text(analysis.target)}")
    ax.axvline(analysis.floor, color="#b3312c", ls="--", lw=1, zorder=2,
               label=f"floor {money_text(analysis.floor)}")
    ax.set_xlabel("final balance")
    ax.set_ylabel("chance, %")
    ax.set_title(title, fontsize=10)
    ax.legend(loc="upper center", fontsize=8)
    fig.tight_layout()
    return _render(fig, stem)


def systems_chart(rows, settings, stem="systems"):
    """{stem.svg, stem.png}: the final-balance distribution of every play
    of `rows` ({label: distribution as [(balance, chance)]}), as the chance
    of ending at or below each balance; the target and the floor marked."""
    fig, ax = plt.subplots(figsize=(9, 4.8))
    for n, (label, distribution) in enumerate(rows.items()):
        xs, ys = _cumulative(distribution)
        # From the least balance, so that a play with one ending still shows a step.
        ax.step([xs[0]] + xs, [0.0] + ys, where="post", lw=1.6, gid=f"play-{n}", label=label)
    top, floor = limits(settings)
    ax.axvline(top, color="#2a9d3f", ls="--", lw=1, label=f"target balance {money_text(top)}")
    ax.axvline(floor, color="#b3312c", ls="--", lw=1, label=f"floor {money_text(floor)}")
    ax.set_ylim(0, 1.02)
    ax.set_xlabel("final balance")
    ax.set_ylabel("chance of ending at or below it")
    ax.set_title(f"Quadrill beside classic systems, exactly: base unit {settings['base_unit']}, "
                 f"balance {settings['balance']}, goal {settings['goal']}, loss limit "
                 f"{settings['max_loss']}", fontsize=10)
    ax.legend(loc="upper left", fontsize=8)
    fig.tight_layout()
    return _render(fig, stem)
