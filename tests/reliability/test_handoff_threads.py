"""The settings hand-off between sessions of one process: four sessions on
threads of this process take the settings from a host that keeps writing
the file. None may meet the file half-emptied by another (a JSONDecodeError
from a file the host renames into place whole), and every write a session
empties is one a session read. Longer under `make check`."""
import json
import os
import subprocess
import sys
import textwrap
import threading

import pytest

from live_helpers import live, Q  # noqa: F401  (fixtures)

pytestmark = [pytest.mark.reliability,
              pytest.mark.skipif(os.name != "posix", reason="POSIX file semantics")]

SECONDS = 6 if os.environ.get("QUADRILL_FUZZ_PROFILE", "default") != "default" else 2.5
THREADS = 4

# The host: writes settings numbered 1, 2, ... as fast as it can, each a new
# file renamed into place; before each write it looks whether the last was
# taken (the file is empty). It prints the numbers of those taken, writes
# settings for the sessions still waiting, and waits for the readers to go.
HOST = textwrap.dedent("""
    import json, os, sys, time
    path, seconds = sys.argv[1], float(sys.argv[2])
    taken = []
    print("go", flush=True)
    deadline = time.monotonic() + seconds
    n = 0
    while time.monotonic() < deadline:
        if n and os.path.getsize(path) == 0:
            taken.append(n)
        n += 1
        tmp = path + ".new"
        with open(tmp, "w") as f:
            f.write(json.dumps({"pause": 0, "option_menu_mode": "Agressive", "n": n}))
        os.replace(tmp, path)
        time.sleep(0.0002)
    print(json.dumps({"written": n, "taken": taken}), flush=True)
    while sys.stdin.readline():  # one line: settings for a waiting session
        with open(path + ".new", "w") as f:  # renamed into place too: never met empty
            f.write(json.dumps({"pause": 0, "option_menu_mode": "Agressive", "n": 0}))
        os.replace(path + ".new", path)
""")


def test_sessions_on_threads_never_meet_the_file_half_emptied(live, tmp_path, monkeypatch,
                                                                capsys):
    path = tmp_path / "Orvanto_Roulette" / "form_data.txt"
    path.parent.mkdir()
    path.write_bytes(b"")
    monkeypatch.setenv("APPDATA", str(tmp_path))
    read, torn, failures = [], [], []
    real = live.Q.process_pause_mins

    def noting(data):
        read.append(data["n"])
        return real(data)

    monkeypatch.setattr(live.Q, "process_pause_mins", noting)
    host = subprocess.Popen([sys.executable, "-c", HOST, str(path), str(SECONDS)],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    stop = threading.Event()

    def sessions():
        while not stop.is_set():
            try:
                live.play(number=0, goal=0)
            except json.JSONDecodeError as e:
                torn.append(e)
            except BaseException as e:  # shown below
                failures.append(e)
                return

    workers = [threading.Thread(target=sessions) for _ in range(THREADS)]
    try:
        assert host.stdout.readline() == "go\n"
        for w in workers:
            w.start()
        account = json.loads(host.stdout.readline())
        stop.set()
        for _ in range(200):  # each session still waiting gets settings of its own
            if not any(w.is_alive() for w in workers):
                break
            host.stdin.write("\n")
            host.stdin.flush()
            for w in workers:
                w.join(timeout=0.05)
        assert not any(w.is_alive() for w in workers), "a session never ended"
    finally:
        stop.set()
        host.communicate(timeout=30)
    with capsys.disabled():
        print(f"\n{THREADS} threads: {account['written']} writes, {len(account['taken'])} "
              f"taken, {len(read)} read, {len(torn)} half-emptied met")
    assert failures == []
    assert len(account["taken"]) > 10
    assert torn == []
    assert [n for n in account["taken"] if n not in set(read)] == []
