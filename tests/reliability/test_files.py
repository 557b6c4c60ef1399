"""The installer's rewrites under many writers and under kills, where the
page's folder can and cannot be listed (mode 0300: the writer may create
and remove names in it but not read it). Longer under `make check`."""
import os
import random
import re
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from installer_support import python_env, without_capabilities

pytestmark = pytest.mark.skipif(os.name != "posix", reason="POSIX file semantics")

LONG = os.environ.get("QUADRILL_FUZZ_PROFILE", "default") != "default"
KILLS = 150 if LONG else 25
# Root reads every folder; without these it is held to the folder's mode.
UNPRIVILEGED = ("dac_override", "dac_read_search")


def writer(bundle, body):
    return [sys.executable, "-c", textwrap.dedent(f"""
        import sys
        sys._MEIPASS = {str(bundle)!r}
        import Add_strategy_Quadrill as m
        print("go", flush=True)
    """) + textwrap.dedent(body)]


@pytest.fixture
def folder(tmp_path, request):
    """The pages' folder, readable or (param "0300") not while the test runs."""
    f = tmp_path / "pages"
    f.mkdir()
    (tmp_path / "bundle").mkdir()
    yield f
    f.chmod(0o700)


def start(cmd, folder_mode):
    prefix = without_capabilities(*UNPRIVILEGED) if folder_mode == 0o300 else []
    proc = subprocess.Popen(prefix + cmd, env=python_env(), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    assert proc.stdout.readline().startswith("An error occurred")  # its registration
    assert proc.stdout.readline() == "go\n"
    return proc


@pytest.mark.parametrize("folder_mode", [0o755, 0o300], ids=["listable", "0300"])
def test_concurrent_edits_are_kept_or_reported_one_by_one(tmp_path, folder, folder_mode):
    writers, edits = 8, 100
    page = folder / "index.html"
    page.write_text("A\nT\nB\n")
    folder.chmod(folder_mode)
    body = f"""
        w = int(sys.argv[1])
        for i in range({edits}):
            m.add_code_after_line({str(page)!r}, "\\nE%d-%d" % (w, i), "T")
    """
    procs = [subprocess.Popen([*cmd, str(w)], env=python_env(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
             for w in range(writers)
             for cmd in [(without_capabilities(*UNPRIVILEGED) if folder_mode == 0o300 else [])
                         + writer(tmp_path / "bundle", body)]]
    outs = [p.communicate(timeout=120) for p in procs]
    folder.chmod(0o700)
    assert all(p.returncode == 0 for p in procs), [err for _, err in outs]
    kept = set(re.findall(r"E\d+-\d+", page.read_text()))
    reported = sum(out.count("An error occurred") - 1 for out, _ in outs)
    assert len(kept) + reported == writers * edits  # nothing lost without a word
    assert reported == 0, [out for out, _ in outs]
    assert os.listdir(folder) == ["index.html"]


@pytest.mark.parametrize("folder_mode", [0o755, 0o300], ids=["listable", "0300"])
def test_after_any_kills_the_next_rewrite_leaves_only_the_page(tmp_path, folder, folder_mode):
    page = folder / "index.html"
    original = "A\nT\n" + "<p>filler</p>\n" * 20000 + "B\n"
    page.write_text(original)
    folder.chmod(folder_mode)
    # Rewrites without end, each writing the page anew (the same text).
    cmd = writer(tmp_path / "bundle", f"""
        while True:
            m.add_code_after_two_lines({str(page)!r}, "", "T")
    """)
    rng = random.Random(16)
    for _ in range(KILLS):
        proc = start(cmd, folder_mode)
        time.sleep(rng.uniform(0, 0.03))
        proc.send_signal(signal.SIGKILL)
        proc.communicate(timeout=30)
    # One more rewrite, as the registration at an import makes it.
    proc = start(writer(tmp_path / "bundle", f"""
        m.add_code_after_line({str(page)!r}, "Y", "B")
    """), folder_mode)
    assert proc.communicate(timeout=30)[0] == ""
    folder.chmod(0o700)
    assert os.listdir(folder) == ["index.html"]
    assert page.read_bytes() == original.replace("B\n", "BY").replace("\n", os.linesep).encode()
