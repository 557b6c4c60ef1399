"""Prints a canonical transcript of the modules' answers, one section per
kind of call, so that two platforms can be compared line by line:

    python cross_platform_transcript.py      (QUADRILL_LIB_DIR: the built modules)

Run from an empty folder of its own: the installer's edits and the settings
reads happen there. Every line is a repr of plain values; what a platform
may legitimately vary is written in a platform-free form:
- a rewritten page's line ends are the platform's own (os.linesep), shown
  as "<EOL>";
- the generator's state is shown as a hash of its repr.
tests/test_cross_platform.py compares two transcripts section by section.
"""
import contextlib
import hashlib
import importlib
import io
import os
import random
import shutil
import sys
from pathlib import Path
from types import SimpleNamespace

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path[:0] = [str(HERE), str(ROOT), str(ROOT / "roulette_lab" / "_hosts")]
if os.environ.get("QUADRILL_LIB_DIR"):
    sys.path.insert(0, os.environ["QUADRILL_LIB_DIR"])

from roulette_lab import extensions  # noqa: E402

extensions.register_stand_ins()
import Quadrill  # noqa: E402
from random_standins import Delegate  # noqa: E402

# The settings document whose read differs by design: the file is read in
# the interpreter's default encoding, UTF-8 on Linux, cp1252 on Windows.
SETTINGS_UTF8 = '{"pause": 3, "mins": 5, "option_menu_mode": "Agressive \u00e9t\u00e9"}'
SIM_CASES = [(1, 100, 50, 100), (0.1, 100, 10, 50), (0.25, 50, 20, 30), (1, 100, 20, 100),
             (2, 500, 100, 200), (0.5, 37, 3, 37)]
SEEDS = range(8)

out = []
section = None


def begin(name):
    global section
    section = name
    out.append(f"## {name}")


def line(*values):
    out.append(" ".join(repr(v) for v in values))


def call(fn, *args):
    """What fn(*args) returned or raised, and what it printed."""
    printed = io.StringIO()
    try:
        with contextlib.redirect_stdout(printed):
            result = fn(*args)
    except Exception as exc:  # the comparison is the point
        result = ("raised", type(exc).__name__, str(exc))
    return (result, printed.getvalue()) if printed.getvalue() else result


def state_hash(rng):
    return hashlib.sha256(repr(rng.getstate()).encode()).hexdigest()[:16]


def ladder():
    begin("ladder")
    for base in (1, 0.1, 0.25, 2.5, 3):
        line("stakes", base, [call(Quadrill.bet_amount_per_level, level, base)
                              for level in range(1, 16)])
        line("levels", base, [call(Quadrill.nearest_level, amount * base, base)
                              for amount in (4, 5, 6, 7, 14, 15, 22, 23, 36, 37, 72, 73, 1e6)])
    line("odd", [call(Quadrill.bet_amount_per_level, x, 1) for x in (2.5, float("nan"), 0, -3)])
    line("floats", call(Quadrill.nearest_level, 1.4, 0.1), call(Quadrill.nearest_level, 2.2, 0.1))


def pause():
    begin("pause")
    for doc in ({"pause": 2, "mins": 10, "option_menu_mode": "Conservative"}, {}, {"mins": 1.5}):
        line(call(Quadrill.process_pause_mins, doc))
    line(call(Quadrill.process_pause_mins, None))
    path = Path("settings.json")
    ascii_settings = b'{"pause": 1, "mins": 2, "option_menu_mode": "Agressive"}'
    for name, content in (("empty", b""), ("ascii", ascii_settings),
                          ("not-json", b" \n"), ("utf8", SETTINGS_UTF8.encode("utf-8"))):
        path.write_bytes(content)
        begin(f"settings {name}")
        line(call(Quadrill.read_data_from_file, str(path)))
        line(path.read_bytes() == content)


def generator(path, seed):
    """The generator a call draws from and what the module's `random` is
    bound to: the module `random` itself (the native path) or a Delegate,
    whose Python methods send every draw down the exact path."""
    if path == "native":
        random.seed(seed)
        return random._inst, random
    gen = random.Random(seed)
    return gen, Delegate(gen)


def engine_paths():
    bound = Quadrill.random
    try:
        for path in ("native", "exact"):
            begin(f"simulator {path}")
            for case in SIM_CASES:
                for seed in SEEDS:
                    gen, Quadrill.random = generator(path, seed)
                    line(case, seed, call(Quadrill.Quadrill_Simulator, *case), state_hash(gen))
            begin(f"estimate {path}")
            for case, seed in (((1, 100, 50, 100), 1), ((0.1, 100, 10, 50), 2)):
                gen, Quadrill.random = generator(path, seed)
                line(case, seed, call(Quadrill.Quadrill_Percentage, *case, "user", True),
                     state_hash(gen))
    finally:
        Quadrill.random = bound


def search():
    import Spinwright
    begin("search")
    Spinwright.reset()
    try:
        for chips, limits in (([0.1, 0.5, 1, 5], (100, 50, 100)), ([1, 2, 5, 25], (60, 20, 40))):
            Spinwright.respond("get_base_units", chips)
            random.seed(7)
            line(chips, limits, call(Quadrill.Quadrill_Optimal_Base_Unit, "casino", "table", "EUR",
                                     *limits, "user"), state_hash(random))
    finally:
        Spinwright.reset()


def live():
    from roulette_lab.play import play_session
    begin("live session")
    env = extensions.load()
    sw = env.Spinwright
    log, reset = [], sw.reset

    def keeping_reset():
        log.extend(sw.calls)
        reset()

    sw.reset = keeping_reset
    try:
        for mode, seed, pause_after in (("Agressive", 4, 2), ("Conservative", 11, 0)):
            log.clear()
            args = SimpleNamespace(chips=None, max_corner=1000, seed=seed, balance=100,
                                   base_unit=0.1, goal=10, max_loss=50, pause=pause_after,
                                   pause_mins=1, mode=mode,
                                   to="player@example.invalid", speed=1000.0)
            session = play_session(env, args, open(os.devnull, "w"))
            # The record's first field is the day it was played.
            line(mode, seed, "record", ["<today>", *session.record[1:]])
            line("levels", session.levels)
            line("balances", session.balances_cents)
            line("pauses", session.pauses, "ending", session.ending)
            line("calls", len(log))
            for name, call_args, kwargs in log:
                line(name, call_args, kwargs)
    finally:
        sw.reset = reset


def page_bytes(path, before=None):
    """The page's bytes as the module left them ("unchanged" when it did not
    write), its line ends shown as "<EOL>"."""
    now = path.read_bytes()
    return "unchanged" if now == before else now.replace(os.linesep.encode(), b"<EOL>")


def installer():
    anchor = '<option value="Stellwood">Stellwood</option> '
    page = ("<html>\n<select>\n    " + anchor + "\n    <option>B</option>\n</select>\n"
            '<div id="quadrill">\n<p>x</p>\n</div>\n'
            '<script>\nfunction quadrill() {\n}\n</script>\n</html>\n')
    # The registration at import, into the bundle's index.html (here).
    Path("settings.json").unlink(missing_ok=True)
    begin("installer registration")
    Path("index.html").write_bytes(page.encode())
    had = getattr(sys, "_MEIPASS", None)
    sys._MEIPASS = os.getcwd()
    try:
        inst = call(importlib.import_module, "Add_strategy_Quadrill")
    finally:
        sys._MEIPASS = had
    line(inst if isinstance(inst, tuple) else "imported", page_bytes(Path("index.html")))
    Path("index.html").unlink()
    import Add_strategy_Quadrill as inst
    begin("installer")
    path = Path("page.html")
    for fn in ("add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"):
        path.write_bytes(page.encode())
        line(fn, call(getattr(inst, fn), str(path), "<!-- Q -->\n", anchor), page_bytes(path))
    path.write_bytes(page.encode())
    line("missing anchor", call(inst.add_code_after_line, str(path), "X\n", "nowhere"),
         page_bytes(path, page.encode()))
    for fn, markers in (("delete_blocks_from_html_file", ['id="quadrill"']),
                        ("delete_blocks_from_js_file", ["function quadrill"])):
        path.write_bytes(page.encode())
        line(fn, call(getattr(inst, fn), str(path), markers), page_bytes(path))
    # A page of UTF-8 text whose bytes hold 0x9D (the closing quote), which
    # cp1252 does not define: every byte must survive the edit.
    begin("installer page bytes")
    text = page.replace("<p>x</p>", "<p>\u201cquoted\u201d</p>")
    path.write_bytes(text.encode("utf-8"))
    line(call(inst.add_code_after_line, str(path), "<!-- Q -->\n", anchor), page_bytes(path))
    # A page whose path is longer than Windows' classic limit of 260.
    begin("installer long path")
    deep = Path(*["d" * 60] * 5)
    deep.mkdir(parents=True)
    path = Path(os.path.abspath(deep / "page.html"))
    path.write_bytes(page.encode())
    line(len(str(path)) > 260, call(inst.add_code_after_line, str(path), "<!-- Q -->\n", anchor),
         page_bytes(path))
    shutil.rmtree(deep.parts[0])
    path = Path("page.html")
    # A character the default encoding cannot write: Linux writes it; where
    # it cannot be written, the page must stay as it was and nothing be left
    # beside it. Shown apart: the two platforms answer differently here.
    begin("installer failed rewrite")
    path.write_bytes(page.encode())
    code = "<!-- \u0100 -->\n"
    result = call(inst.add_code_after_line, str(path), code, anchor)
    line("leftovers", sorted(p.name for p in Path(".").iterdir() if p.name != "page.html"))
    line("page", page_bytes(path, page.encode()))
    line("answer", result)


def main():
    ladder()
    pause()
    engine_paths()
    search()
    live()
    installer()
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main()
