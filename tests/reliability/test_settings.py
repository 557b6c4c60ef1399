"""The settings hand-off against a host that keeps writing the settings
file: every write a session empties is one it read. Measured for a host
that writes atomically (a new file renamed into place) and one that
truncates and writes in place. Longer under `make check`."""
import json
import os
import selectors
import subprocess
import sys
import textwrap

import pytest

from live_helpers import live, Q  # noqa: F401  (fixtures)

pytestmark = pytest.mark.skipif(os.name != "posix", reason="POSIX file semantics")

SECONDS = 8 if os.environ.get("QUADRILL_FUZZ_PROFILE", "default") != "default" else 1.5

# The host: writes settings numbered 1, 2, ... every 0.2 to 3 ms; before
# each write it looks whether the last one was taken (the file is empty),
# then prints the numbers of those taken.
HOST = textwrap.dedent("""
    import json, os, random, sys, time
    path, style, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    rng = random.Random(16)
    taken = []
    print("go", flush=True)
    deadline = time.monotonic() + seconds
    n = 0
    while time.monotonic() < deadline:
        if n and os.path.getsize(path) == 0:
            taken.append(n)
        n += 1
        text = json.dumps({"pause": 0, "option_menu_mode": "Agressive", "n": n})
        if style == "atomic":
            tmp = path + ".new"
            with open(tmp, "w") as f:
                f.write(text)
            os.replace(tmp, path)
        else:
            with open(path, "w") as f:
                f.write(text)
        time.sleep(rng.uniform(0.0002, 0.003))
    print(json.dumps({"written": n, "taken": taken}), flush=True)
    # Settings for a session still waiting; then wait for the reader to go.
    with open(path, "w") as f:
        f.write(json.dumps({"pause": 0, "option_menu_mode": "Agressive", "n": 0}))
    sys.stdin.read()
""")


def hand_offs(live, path, style):
    """Sessions, one after another, for as long as the host writes: what
    they read, the host's account, and how many met a half-written file."""
    read, torn = [], 0
    real = live.Q.process_pause_mins

    def noting(data):
        read.append(data["n"])
        return real(data)

    live.Q.process_pause_mins = noting
    host = subprocess.Popen([sys.executable, "-c", HOST, str(path), style, str(SECONDS)],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    account = None
    try:
        assert host.stdout.readline() == "go\n"
        with selectors.DefaultSelector() as sel:
            sel.register(host.stdout, selectors.EVENT_READ)
            while not sel.select(timeout=0):
                try:
                    live.play(number=0, goal=0)
                except json.JSONDecodeError:
                    torn += 1  # a document the host had not finished writing
        account = json.loads(host.stdout.readline())
    finally:
        live.Q.process_pause_mins = real
        host.communicate(timeout=30)
    return set(read), account, torn


@pytest.mark.parametrize("style", ["atomic", "in-place"])
def test_a_host_writing_all_the_time_loses_no_write_it_renames_into_place(live, tmp_path,
                                                                           style, capsys,
                                                                           monkeypatch):
    path = tmp_path / "Orvanto_Roulette" / "form_data.txt"
    path.parent.mkdir()
    path.write_bytes(b"")
    monkeypatch.setenv("APPDATA", str(tmp_path))
    read, account, torn = hand_offs(live, path, style)
    lost = [n for n in account["taken"] if n not in read]
    with capsys.disabled():
        print(f"\n{style}: {account['written']} writes, {len(account['taken'])} taken, "
              f"{len(lost)} lost, {torn} half-written met")
    assert len(account["taken"]) > 10
    if style == "atomic":
        assert lost == []
