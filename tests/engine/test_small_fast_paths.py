"""The small functions' fast paths against the plain Python reference, at
their edges: the settings file read below the interpreter's file objects,
the pause settings kept while their dict is unchanged, and the simulator's
goal reached before the first round. Each case runs through both and must
give the same result, the same exception and the same audit events."""
import builtins
import gc
import json
import math
import os
import random
import subprocess
import sys
import textwrap

import pytest

import Quadrill
import live_model
import quadrill_model
from conftest import HOSTS_DIR, LIB_DIR, TESTS


def outcome(fn, *args):
    try:
        r = fn(*args)
    except Exception as e:
        return type(e), str(e), getattr(e, "args", None)
    if isinstance(r, float) and math.isnan(r):
        return "nan"
    return type(r), r


# ---- read_data_from_file ----------------------------------------------------

# (name, bytes written, or a marker for what the path is)
FILE_CASES = [
    ("settings", json.dumps({"pause": "yes", "mins": 5}).encode()),
    ("empty", b""),
    ("a line break only", b"\n"),
    ("windows line breaks", b'{"pause":\r\n "yes",\r\n"mins": 5}\r\n'),
    ("old mac line breaks", b'{"pause":\r"yes"}\r'),
    ("a carriage return in a string", b'{"pause": "a\rb"}'),
    ("a carriage return line break in a string", b'{"pause": "a\r\nb"}'),
    ("mixed line breaks in a string", b'{"pause": "\r\r\n\n\r"}\r\n\r'),
    ("carriage returns by wide text", '{"mode": "\u00e9\r\u4e2d\r\n\U0001f600"}'.encode()),
    ("not utf-8 after line breaks", b'{"pause":\r\n\r "\xff"}'),
    ("an encoded surrogate", b'{"pause": "\xed\xa0\x80"}'),
    ("a byte order mark in the middle", b'{"pause": "\xef\xbb\xbf"}'),
    ("utf-8 text", '{"mode": "Agressive \u00e9\u4e2d"}'.encode()),
    ("not utf-8", b'{"pause": "\xff"}'),
    ("a cut utf-8 sequence", b'{"pause": "\xe4\xb8'),
    ("a byte order mark", b'\xef\xbb\xbf{"pause": 1}'),
    ("extra data", b'{"pause": 1} 2'),
    ("not json", b"pause=yes"),
    ("a large file", json.dumps({"k%d" % i: i for i in range(5000)}).encode()),
    ("missing", None),
    ("a folder", "folder"),
]


def file_path(tmp_path, name, content):
    path = tmp_path / name.replace(" ", "_")
    if content == "folder":
        path.mkdir()
    elif content is not None:
        path.write_bytes(content)
    return path


@pytest.mark.parametrize("name,content", FILE_CASES, ids=[c[0] for c in FILE_CASES])
@pytest.mark.parametrize("as_type", [str, os.fsencode, lambda p: p, type("Text", (str,), {})],
                         ids=["str", "bytes", "Path", "str subclass"])
def test_a_settings_file_reads_as_in_python(tmp_path, name, content, as_type):
    path = as_type(file_path(tmp_path, name, content))
    for _ in range(2):  # the second call after the look-ups were kept
        assert outcome(Quadrill.read_data_from_file, path) == outcome(
            live_model.read_data_from_file, path)


def test_a_non_ascii_path_reads_as_in_python(tmp_path):
    path = tmp_path / "r\u00e9glages \u4e2d.json"
    path.write_text('{"pause": 1}')
    assert Quadrill.read_data_from_file(str(path)) == {"pause": 1}
    bad = str(tmp_path) + "/a\0b"
    assert outcome(Quadrill.read_data_from_file, bad) == outcome(
        live_model.read_data_from_file, bad)


class Loaded:
    """json.load stand-ins: each sees the very file object open() gave."""

    @staticmethod
    def load(f):
        return ("substitute", type(f).__name__, f.mode, f.read())


def own_open(path, mode="r"):
    return ("opened", os.fspath(path), mode)


# Rebindings made after calls whose look-ups were kept: (what, where, name,
# value, expected result or exception type)
REBINDINGS = [
    ("json", Quadrill, "json", Loaded, ("substitute", "TextIOWrapper", "r", '{"pause": 1}')),
    ("json.load", json, "load", Loaded.load,
     ("substitute", "TextIOWrapper", "r", '{"pause": 1}')),
    ("json.loads", json, "loads", lambda s, **kw: ("loads", s), ("loads", '{"pause": 1}')),
    ("open", builtins, "open", own_open, AttributeError),
    ("os.stat", os, "stat", lambda p: os.lstat(p), {"pause": 1}),
]


@pytest.mark.parametrize("what,where,attr,value,expected", REBINDINGS,
                         ids=[r[0] for r in REBINDINGS])
def test_rebinding_after_a_fast_read_is_seen(monkeypatch, tmp_path, what, where, attr, value,
                                             expected):
    path = str(tmp_path / "settings.json")
    with open(path, "w") as f:
        f.write('{"pause": 1}')
    for _ in range(3):
        assert Quadrill.read_data_from_file(path) == {"pause": 1}
    monkeypatch.setattr(where, attr, value)
    if isinstance(expected, type):
        with pytest.raises(expected):
            Quadrill.read_data_from_file(path)
    else:
        assert Quadrill.read_data_from_file(path) == expected
    monkeypatch.undo()
    assert Quadrill.read_data_from_file(path) == {"pause": 1}


def test_a_deleted_json_loads_fails_before_the_file_is_read(monkeypatch, tmp_path):
    path = str(file_path(tmp_path, "bad", b"\xff"))
    monkeypatch.delattr(json, "loads")
    assert outcome(Quadrill.read_data_from_file, path) == outcome(
        live_model.read_data_from_file, path)
    assert outcome(Quadrill.read_data_from_file, path)[0] is NameError


class Decoder:
    def decode(self, s):
        return ("decoded", s)


class Marked(ValueError):
    """A JSONDecodeError stand-in: json.loads raises it as JSONDecodeError."""

    def __init__(self, msg, doc, pos):
        super().__init__("marked", msg, pos)


GONE = object()

# What json.load and json.loads look up, changed after calls that read the
# file the fast way: (what, where, name, value or GONE to delete it).
JSON_CHANGES = [
    ("loads and its keywords", json, "loads", lambda s, **kw: ("loads", s, sorted(kw.items()))),
    ("an isinstance of json's own", json, "isinstance", lambda obj, cls: False),
    ("the default decoder", json, "_default_decoder", Decoder()),
    ("the decoder's decode", json.JSONDecoder, "decode", lambda self, s: ("decode", s)),
    ("JSONDecodeError", json, "JSONDecodeError", Marked),
    ("no default decoder", json, "_default_decoder", GONE),
    ("no loads", json, "loads", GONE),
    ("a keyword default of load's", json.load, "__kwdefaults__",
     dict(json.load.__kwdefaults__, object_hook=lambda d: ("hooked", sorted(d)))),
    ("no keyword defaults of load's", json.load, "__kwdefaults__", None),
]

JSON_FILES = [("settings", b'{"pause": 1}'), ("a byte order mark", b'\xef\xbb\xbf{"pause": 1}'),
              ("line breaks", b'{"pause":\r\n"a\rb"}\r'), ("not json", b"pause")]


def full_outcome(fn, *args):
    """outcome(), with the name a NameError names and the exception's context."""
    try:
        r = fn(*args)
    except Exception as e:
        return type(e), str(e), e.args, getattr(e, "name", None), repr(e.__context__)
    return type(r), r


@pytest.mark.parametrize("what,where,attr,value", JSON_CHANGES, ids=[c[0] for c in JSON_CHANGES])
def test_what_json_load_looks_up_is_looked_up_at_each_call(monkeypatch, tmp_path, what, where,
                                                           attr, value):
    paths = [str(file_path(tmp_path, name, content)) for name, content in JSON_FILES]
    for path in paths:
        outcome(Quadrill.read_data_from_file, path)  # the fast way taken once
    if value is GONE:
        monkeypatch.delattr(where, attr)
    else:
        monkeypatch.setattr(where, attr, value, raising=False)
    for path in paths:
        assert full_outcome(Quadrill.read_data_from_file, path) == full_outcome(
            live_model.read_data_from_file, path)


def test_a_rebound_builtin_isinstance_is_asked_as_json_loads_asks_it(monkeypatch, tmp_path):
    path = str(file_path(tmp_path, "settings", b'{"pause": 1}'))
    real = builtins.isinstance
    asked = []

    def counted(obj, cls):
        asked.append((type(obj).__name__, cls))
        return real(obj, cls)

    monkeypatch.setattr(builtins, "isinstance", counted)
    native = Quadrill.read_data_from_file(path)
    native_asked, asked[:] = asked[:], []
    reference = live_model.read_data_from_file(path)
    monkeypatch.undo()
    assert native == reference == {"pause": 1}
    assert native_asked == asked and asked


def test_the_open_is_audited_as_python_audits_it(tmp_path):
    # A fresh interpreter: an audit hook stays for the life of the process.
    path = str(file_path(tmp_path, "audited", b'{"pause": 1}'))
    empty = str(file_path(tmp_path, "empty", b""))
    script = textwrap.dedent(f"""
        import sys
        sys.path[:0] = [{str(HOSTS_DIR)!r}, {str(LIB_DIR)!r}, {str(TESTS / "models")!r}]
        import Quadrill, live_model
        seen = []
        sys.addaudithook(lambda e, a: seen.append(a) if e == "open" and a[0] in
                         ({path!r}, {empty!r}) else None)
        for fn in (Quadrill.read_data_from_file, live_model.read_data_from_file):
            fn({path!r})
            fn({empty!r})
        print(seen)
    """)
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    # The flags the interpreter's own open passes (Windows adds O_BINARY and O_NOINHERIT).
    flags = os.O_RDONLY
    for extra in ("O_CLOEXEC", "O_BINARY", "O_NOINHERIT"):
        flags |= getattr(os, extra, 0)
    one = (path, "r", flags)
    assert eval(out.stdout) == [one, one]


def test_an_open_that_warns_of_its_encoding_warns_natively_too(tmp_path):
    path = str(file_path(tmp_path, "settings", b'{"pause": 1}'))
    script = textwrap.dedent(f"""
        import sys, warnings
        sys.path[:0] = [{str(HOSTS_DIR)!r}, {str(LIB_DIR)!r}, {str(TESTS / "models")!r}]
        import Quadrill, live_model
        for fn in (Quadrill.read_data_from_file, live_model.read_data_from_file):
            with warnings.catch_warnings(record=True) as seen:
                warnings.simplefilter("always")
                fn({path!r})
            print([type(w.message).__name__ for w in seen])
    """)
    out = subprocess.run([sys.executable, "-X", "warn_default_encoding", "-c", script],
                         capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split("\n")[:2] == ["['EncodingWarning']"] * 2


def test_no_descriptor_is_left_open(tmp_path):
    # Windows (under Wine too, where the folder can be seen) has no such list.
    if sys.platform == "win32" or not os.path.isdir("/proc/self/fd"):
        pytest.skip("no /proc/self/fd to see the open descriptors in")
    good = str(file_path(tmp_path, "good", b'{"pause": 1}'))
    bad = str(file_path(tmp_path, "bad", b"\xff"))
    for _ in range(50):
        Quadrill.read_data_from_file(good)
        with pytest.raises(UnicodeDecodeError):
            Quadrill.read_data_from_file(bad)
    gc.collect()
    held = []
    for fd in os.listdir("/proc/self/fd"):
        try:
            held.append(os.readlink(f"/proc/self/fd/{fd}"))
        except OSError:
            pass  # the listing's own descriptor, closed by now
    assert not {good, bad} & set(held)


# ---- process_pause_mins -----------------------------------------------------

class Key(str):
    pass


class Collides:
    """A key whose hash is that of "pause": looking "pause" up asks it."""

    asked = 0

    def __hash__(self):
        return hash("pause")

    def __eq__(self, other):
        Collides.asked += 1
        return False


# Changes to a dict after a call kept its values: each is seen.
DICT_CHANGES = [
    ("value replaced", lambda d: d.__setitem__("pause", "no")),
    ("key deleted", lambda d: d.__delitem__("mins")),
    ("key added", lambda d: d.__setitem__("option_menu_mode", "Agressive")),
    ("cleared", lambda d: d.clear()),
    ("updated", lambda d: d.update(pause=0, mins=9)),
    ("popped", lambda d: d.pop("pause")),
    ("set by default", lambda d: d.setdefault("option_menu_mode", "x")),
    ("a str subclass key", lambda d: d.__setitem__(Key("pause"), "sub")),
]


@pytest.mark.parametrize("change", [c[1] for c in DICT_CHANGES], ids=[c[0] for c in DICT_CHANGES])
def test_a_changed_settings_dict_is_read_afresh(change):
    data = {"pause": "yes", "mins": 5}
    for _ in range(3):
        assert Quadrill.process_pause_mins(data) == ("yes", 5, None)
    change(data)
    assert Quadrill.process_pause_mins(data) == live_model.process_pause_mins(data)


def test_a_new_dict_in_the_old_ones_place_is_read_afresh():
    for n in range(200):  # a freed dict's memory is soon given to the next one
        data = {"pause": n, "mins": n + 1}
        assert Quadrill.process_pause_mins(data) == (n, n + 1, None)
        del data


def test_keys_that_compare_in_python_are_asked_every_time():
    data = {Collides(): 1, "mins": 2}
    Collides.asked = 0
    for _ in range(3):
        assert Quadrill.process_pause_mins(data) == (None, 2, None)
    native = Collides.asked
    Collides.asked = 0
    for _ in range(3):
        live_model.process_pause_mins(data)
    assert native == Collides.asked >= 3


def test_each_call_gives_a_tuple_of_its_own():
    data = {"pause": "yes"}
    a, b = Quadrill.process_pause_mins(data), Quadrill.process_pause_mins(data)
    assert a == b and a is not b


def test_a_value_dropped_by_the_dict_is_not_kept_alive():
    class Value:
        pass

    import weakref
    v = Value()
    gone = weakref.ref(v)
    data = {"pause": v}
    Quadrill.process_pause_mins(data)
    Quadrill.process_pause_mins(data)
    del v
    data["pause"] = 0
    assert gone() is None


def test_tuples_still_held_are_never_handed_out_again():
    data = {"pause": "yes", "mins": 5, "option_menu_mode": "Conservative"}
    held = [Quadrill.process_pause_mins(data) for _ in range(5)]
    assert len({id(t) for t in held}) == 5
    assert all(t == ("yes", 5, "Conservative") for t in held)
    data["mins"] = 6
    assert Quadrill.process_pause_mins(data) == ("yes", 6, "Conservative")
    assert all(t == ("yes", 5, "Conservative") for t in held)


ENDED = []


def noted(base):
    """A `base` whose end is noted in ENDED."""
    return type("Noted" + base.__name__.title(), (base,),
                {"__del__": lambda self: ENDED.append(type(self).__name__)})


# Values whose end can be seen: none may outlive its place in the dict.
SEEN_ENDS = [("str subclass", noted(str), "yes"), ("int subclass", noted(int), 5),
             ("float subclass", noted(float), 0.5), ("object", noted(object), None)]


@pytest.mark.parametrize("kind,cls,arg", SEEN_ENDS, ids=[c[0] for c in SEEN_ENDS])
def test_a_value_whose_end_is_seen_ends_when_the_dict_drops_it(kind, cls, arg):
    ENDED.clear()
    value = cls() if arg is None else cls(arg)
    data = {"pause": "yes", "mins": value, "option_menu_mode": "Conservative"}
    for _ in range(3):
        assert Quadrill.process_pause_mins(data) == live_model.process_pause_mins(data)
    del value
    data["mins"] = 1
    assert ENDED == [cls.__name__]


# ---- Quadrill_Simulator with the goal reached at the start --------------------

class Money(float):
    def __ge__(self, other):
        return False


class Whole(int):
    def __lt__(self, other):
        return True


REACHED_CASES = [
    (0.1, 100, 0, 50), (3, 100, 0, 2), (0.1, 100.004, -0.004, 50), (0.1, 100, -5, 50),
    (0.001, 100, 0, 50), (0, 100, 0, 50), (-1, 100, 0, 50), (0.1, 2 ** 41, 0, 50),
    (0.1, float("inf"), 0, 50), (0.1, float("nan"), 0, 50), (0.1, 100, float("nan"), 50),
    (0.1, 100, 0, float("nan")), (0.1, Money(100), 0, 50), (0.1, Whole(100), 0, 50),
    (0.1, 100, Whole(0), 50), (Money(0.1), 100, 0, 50), (None, 100, 0, 50),
    (0.1, True, 0, 50), (0.1, 100, 0.004, 50), (0.1, 100, 0.006, 50),
]


@pytest.mark.parametrize("args", REACHED_CASES, ids=[repr(a) for a in REACHED_CASES])
def test_a_goal_reached_at_the_start_answers_as_in_python(args):
    random.seed(3)
    native = outcome(Quadrill.Quadrill_Simulator, *args)
    after_native = random.getstate()
    random.seed(3)
    assert native == outcome(quadrill_model.Quadrill_Simulator, *args)
    assert random.getstate() == after_native

