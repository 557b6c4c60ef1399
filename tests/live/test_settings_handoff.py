"""The POSIX settings hand-off at its two edges: an empty file is left as
it is (never truncated: a host may have just truncated it to write anew),
and a file that appears between the hand-off's open and its read is taken
from the start, not reported missing."""
import json
import os

import pytest

from live_helpers import live, Q  # noqa: F401  (fixtures)

pytestmark = pytest.mark.skipif(os.name != "posix", reason="the POSIX hand-off")

SETTINGS = {"pause": 0, "option_menu_mode": "Agressive"}
LONG_AGO = 10 ** 9  # seconds since the epoch: 2001


def reads_through(live, monkeypatch, before_read):
    """read_data_from_file as ever, after before_read(k) for the k-th read
    (bounded: a session that never sees settings fails)."""
    real = live.Q.read_data_from_file
    reads = []

    def read(file_path):
        reads.append(file_path)
        assert len(reads) < 20, "the session never saw the settings"
        before_read(len(reads))
        return real(file_path)

    monkeypatch.setattr(live.Q, "read_data_from_file", read)
    return reads


def test_an_empty_settings_file_is_not_touched_while_the_session_waits(live, tmp_path,
                                                                         monkeypatch):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    path = tmp_path / "Orvanto_Roulette" / "form_data.txt"
    path.parent.mkdir()
    path.write_bytes(b"")
    os.utime(path, (LONG_AGO, LONG_AGO))
    seen = []

    def host(k):
        if k == 3:  # the session has waited a while: the host writes now
            seen.append(os.stat(path).st_mtime)
            path.write_text(json.dumps(SETTINGS))

    reads_through(live, monkeypatch, host)
    assert live.play(number=0, goal=0) is None
    assert seen == [LONG_AGO]


def test_a_settings_file_created_between_the_open_and_the_read_is_taken(live, tmp_path,
                                                                          monkeypatch):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    path = tmp_path / "Orvanto_Roulette" / "form_data.txt"
    played = []
    real = live.Q.process_pause_mins

    def noting(data):
        played.append(data)
        return real(data)

    def host(k):
        if k == 1:  # the hand-off found no file; the host's write lands now
            path.write_text(json.dumps(SETTINGS))

    monkeypatch.setattr(live.Q, "process_pause_mins", noting)
    reads_through(live, monkeypatch, host)
    assert live.play(number=0, goal=0) is None
    assert played and played[0] == SETTINGS
    # Taken: emptied, so the same settings start no second session.
    assert path.read_bytes() == b""
