"""The tour (`make run`): every command once, with its files."""

import io
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from ..extensions import load
from ..pipe import reader_gone
from . import build_parser, options
from . import run as run_command


# The folders of --out the tour's commands write in.
SUBFOLDERS = ("agressive", "conservative", "compare")


def add_options(p):
    p.description = ("The stake ladder, then every command once with its defaults and its "
                     "files: estimate, search, play (a session of each mode), compare (500 "
                     "sessions of each mode), heatmap and systems; then the installer's "
                     "registration of the strategy in a page.")
    options.seed(p, json=False)
    options.out(p)
    options.check(p, check_subfolders)


def check_subfolders(args):
    """The folders the tour's commands write in, checked with --out itself."""
    from ..destinations import check_folder
    for name in SUBFOLDERS:
        try:
            check_folder(Path(args.out) / name)
        except ValueError as exc:
            raise ValueError(f"the tour's folder {Path(args.out) / name}: {exc}") from None


def _args(parser, *argv):
    return parser.parse_args([str(a) for a in argv])


def _title(text):
    print(f"\n{text}")


def ladder(env):
    """The levels of spins.csv and the progress line are the positions in a mode's
    progression; bet_amount_per_level is the host's helper with a ladder of its own."""
    from types import SimpleNamespace
    from ..play import play_session
    print("The modes' progressions, base unit 0.10: the stake of each level over a run of "
          "lost spins")
    print("(as the engine plays eight zeros; the level of spins.csv and of the progress line):")
    for mode in ("Agressive", "Conservative"):
        args = SimpleNamespace(mode=mode, seed=1, base_unit=0.1, balance=1000, goal=10,
                               max_loss=1000, pause=0, pause_mins=1, chips=None,
                               max_corner=1000, speed=0.0, to="player@example.invalid")
        session = play_session(env, args, io.StringIO(), recording=[0] * 8)
        print(f"  {mode + ':':<13} " + ", ".join(
            f"{level}: {spin.staked / 100:.2f}/{len(spin.corners())}"
            for level, spin in zip(session.levels, session.played())) + "  (stake/corners)")
    Q = env.Quadrill
    print("The host's helper bet_amount_per_level(n, 0.10), a ladder of its own:")
    print("  " + ", ".join(f"n={lv}: {Q.bet_amount_per_level(lv, 0.10)}"
                           for lv in range(1, 9)))
    print("  nearest_level: " + ", ".join(f"{a} -> {Q.nearest_level(a, 0.10)}"
                                          for a in (0.4, 1.4, 2.2, 5.0, 20.0)))


def installer(env):
    print("  the host page before and after `import Add_strategy_Quadrill` (a bundle folder):")
    ext = next(p for p in Path(env.lib).glob("Add_strategy_Quadrill.*") if p.is_file())
    with tempfile.TemporaryDirectory() as bundle:
        page = Path(bundle) / "index.html"
        page.write_text('<select id="strategy">\n'
                        '    <option value="Stellwood">Stellwood</option> \n'
                        '</select>\n')
        shutil.copy(ext, bundle)
        code = "import sys; sys._MEIPASS = sys.argv[1]; import Add_strategy_Quadrill"
        subprocess.run([sys.executable, "-c", code, bundle], cwd=bundle, check=True)
        for line in page.read_text().splitlines():
            print("  | " + line)


class _Unread:
    """Standard output that a reader may leave (`| head`): the tour goes on
    writing its files, its text going nowhere, and says so at the end."""

    def __init__(self, stream):
        self.stream = stream
        self.gone = False

    def _gone(self):
        self.gone = True
        os.dup2(os.open(os.devnull, os.O_WRONLY), self.stream.fileno())

    def write(self, text):
        try:
            return self.stream.write(text)
        except OSError as exc:
            if not reader_gone(exc, self.stream):
                raise
            self._gone()
            return len(text)

    def flush(self):
        try:
            self.stream.flush()
        except OSError as exc:
            if not reader_gone(exc, self.stream):
                raise
            self._gone()
            self.stream.flush()

    def __getattr__(self, name):
        return getattr(self.stream, name)


def run(args):
    """Every command once, each parsed by the tool's own parser, so that it
    runs with the defaults it has on the command line; all of it, with its
    files, also when standard output is closed under it."""
    real = sys.stdout
    sys.stdout = unread = _Unread(real)
    try:
        _run(args)
        unread.flush()
    finally:
        sys.stdout = real
    if unread.gone:
        raise BrokenPipeError("standard output closed")


def _run(args):
    parser = build_parser()
    env = load()
    seed, out = args.seed, Path(args.out)
    ladder(env)
    _title("estimate: Quadrill_Percentage beside the exact chance")
    run_command(_args(parser, "estimate", "--seed", seed))
    _title("search: the best base unit over the simulated table's chips")
    run_command(_args(parser, "search", "--seed", seed))
    _title(f"play: Agressive, seed {seed}, a 1-minute pause after every 3rd lost spin")
    run_command(_args(parser, "play", "--mode", "Agressive", "--seed", seed, "--pause", 3,
                      "--pause-mins", 1, "--out", out / SUBFOLDERS[0]))
    _title(f"play: Conservative, seed {seed}")
    run_command(_args(parser, "play", "--mode", "Conservative", "--seed", seed,
                      "--out", out / SUBFOLDERS[1]))
    _title(f"compare: 500 sessions of each live mode, seeds {seed} to {seed + 499}")
    run_command(_args(parser, "compare", "--sessions", 500, "--seed", seed,
                      "--out", out / SUBFOLDERS[2]))
    _title("heatmap: the exact chance over goals and loss limits")
    run_command(_args(parser, "heatmap", "--out", out))
    _title("systems: Quadrill beside flat betting, Martingale and bold play, each exact")
    run_command(_args(parser, "systems", "--out", out))
    _title("installer")
    installer(env)
    print(f"\nMore: {parser.prog} --help; the files are under {out}")
