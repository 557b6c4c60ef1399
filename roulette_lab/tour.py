"""The tour (`make run`): every command once, with its files."""

import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from . import commands
from .engine import load


def _args(parser, *argv):
    return parser.parse_args([str(a) for a in argv])


def _title(text):
    print(f"\n{text}")


def ladder(env):
    Q = env.Quadrill
    print("Stake ladder (bet_amount_per_level), base unit 0.10:")
    print("  " + ", ".join(f"level {lv}: {Q.bet_amount_per_level(lv, 0.10)}"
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


def tour(args, parser):
    """Every command once. `parser` is the tool's own (cli.build_parser()),
    so each command runs with the defaults it has on the command line."""
    env = load()
    seed, out = args.seed, Path(args.out)
    ladder(env)
    _title("estimate: Quadrill_Percentage beside the exact chance")
    commands.estimate(_args(parser, "estimate", "--seed", seed))
    _title("search: the best base unit over the simulated table's chips")
    commands.search(_args(parser, "search", "--seed", seed))
    _title(f"play: Agressive, seed {seed}, a 1-minute pause after every 3rd lost spin")
    commands.play(_args(parser, "play", "--mode", "Agressive", "--seed", seed, "--pause", 3,
                                "--pause-mins", 1, "--out", out / "agressive"))
    _title(f"play: Conservative, seed {seed}")
    commands.play(_args(parser, "play", "--mode", "Conservative", "--seed", seed,
                                "--out", out / "conservative"))
    _title("heatmap: the exact chance over goals and loss limits")
    commands.heatmap(_args(parser, "heatmap", "--out", out))
    _title("installer")
    installer(env)
    print(f"\nMore: {parser.prog} --help; the files are under {out}")
