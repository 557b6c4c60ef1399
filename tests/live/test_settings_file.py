"""The settings file hand-off: reading it and picking out the three settings."""
import json

import pytest

import Quadrill
from live_helpers import MISS, WIN4, Q, host_writes_after_first_read, live  # noqa: F401  (fixtures)
from same_size_writes import KEEP_MTIME, aged, write_in_place

read = Quadrill.read_data_from_file
pick = Quadrill.process_pause_mins


@pytest.fixture
def settings(tmp_path):
    path = tmp_path / "form_data.txt"

    def write(content, mode="w"):
        if isinstance(content, bytes):
            path.write_bytes(content)
        else:
            path.write_text(content)
        return str(path)
    return write


def test_an_empty_file_gives_none_and_stays_as_it_is(settings):
    path = settings("")
    assert read(path) is None
    assert open(path, "rb").read() == b""


def test_a_settings_document_is_decoded_and_picked(settings):
    doc = {"pause": "3", "mins": "5", "option_menu_mode": "Conservative", "other": [1, 2]}
    data = read(settings(json.dumps(doc)))
    assert data == doc
    assert pick(data) == ("3", "5", "Conservative")


@pytest.mark.parametrize("doc, expected", [
    ({}, (None, None, None)),
    ({"pause": 2, "option_menu_mode": "Agressive"}, (2, None, "Agressive")),
    ({"pause": False, "mins": None, "option_menu_mode": 7}, (False, None, 7)),
])
def test_missing_keys_give_none(doc, expected):
    assert pick(doc) == expected
    assert pick(doc) == expected  # no side effect on the document


def test_pick_uses_the_documents_own_get():
    class Doc:
        def __init__(self):
            self.asked = []

        def get(self, key):
            self.asked.append(key)
            return key.upper()

    doc = Doc()
    assert pick(doc) == ("PAUSE", "MINS", "OPTION_MENU_MODE")
    assert doc.asked == ["pause", "mins", "option_menu_mode"]


@pytest.mark.parametrize("data", [None, [1, 2], 3, "text"])
def test_a_document_without_get_raises_attribute_error(data):
    with pytest.raises(AttributeError, match="has no attribute 'get'"):
        pick(data)


@pytest.mark.parametrize("content", ["\n", "   ", '{"pause": 3', "not json"])
def test_a_non_empty_file_that_is_not_json_raises_the_decoders_error(settings, content):
    with pytest.raises(json.JSONDecodeError):
        read(settings(content))


def test_a_missing_file_raises_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError):
        read(str(tmp_path / "nope.txt"))


@pytest.mark.posix_only("needs a default encoding that rejects byte 0xff; cp1252 decodes it")
def test_an_undecodable_file_raises_the_decoding_error(settings):
    with pytest.raises(UnicodeDecodeError):
        read(settings(b'{"pause": "\xff\xfe\xff"}'))


def test_the_file_is_closed_on_every_path(settings, monkeypatch):
    import builtins
    opened = []
    real_open = builtins.open

    def tracking_open(*args, **kwargs):
        f = real_open(*args, **kwargs)
        opened.append((args, kwargs, f))
        return f

    monkeypatch.setattr(builtins, "open", tracking_open)
    read(settings('{"a": 1}'))
    with pytest.raises(ValueError):
        read(settings("{broken"))
    monkeypatch.undo()
    assert len(opened) == 2
    for args, kwargs, f in opened:
        assert f.closed
        assert args[1:] in ((), ("r",)) and kwargs == {}  # default encoding, text mode


def test_the_size_test_goes_through_os_in_the_namespace(settings, monkeypatch):
    path = settings('{"a": 1}')

    class FakeOs:
        @staticmethod
        def stat(p):
            class St:
                st_size = 0
            return St()

    monkeypatch.setattr(Quadrill, "os", FakeOs)
    assert read(path) is None


@KEEP_MTIME
def test_settings_rewritten_in_place_before_the_emptying_are_played(live, tmp_path, monkeypatch,
                                                                     keep_mtime):
    # The host rewrites the settings file in place, to the same size, after
    # the session's first read and before it empties the file: the session
    # reads it again and plays the new settings instead of wiping them.
    monkeypatch.setenv("APPDATA", str(tmp_path))
    path = tmp_path / "Orvanto_Roulette" / "form_data.txt"
    path.parent.mkdir()
    old = json.dumps({"pause": "0", "mins": "0", "option_menu_mode": "Agressive"}).encode()
    new = json.dumps({"pause": "2", "mins": "7", "option_menu_mode": "Agressive"}).encode()
    assert len(old) == len(new)
    path.write_bytes(old)
    aged(path)
    host_writes_after_first_read(live, monkeypatch,
                                 lambda: write_in_place(path, new, keep_mtime))
    live.results(MISS, MISS, WIN4, WIN4)
    live.play(number=0, goal=0.5, liveStats=True)
    labels = [c[1][0] for c in live.graph().calls if c[0] == "update_graph"]
    assert "Pause: 07:00" in labels  # the new settings were played
    assert path.read_bytes() == b""  # and, read, emptied as ever
