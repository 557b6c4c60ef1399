"""Marked-block removal from the page and script files."""
import os

import pytest

from installer_support import inst, temp_files  # noqa: F401  (inst is a fixture)
from installer_support import native

HTML_DOC = (
    "\n"
    "    Removes all blocks of code in an HTML file starting with any marker in start_markers\n"
    "    until the corresponding closing tag.\n"
    "    \n"
    "    :param file_path: Path to the HTML file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to"
    " remove.\n"
    "    "
)
JS_DOC = (
    "\n"
    "    Removes all blocks of code in a file starting with any marker in start_markers until"
    " the next closing brace.\n"
    "    \n"
    "    :param file_path: Path to the JavaScript file.\n"
    "    :param start_markers: List of start markers that signify the beginning of a block to"
    " remove.\n"
    "    "
)
REMOVERS = ["delete_blocks_from_html_file", "delete_blocks_from_js_file"]


@pytest.fixture
def source(tmp_path):
    def make(text, name="file.txt"):
        path = tmp_path / name
        path.write_bytes(text.encode())
        return path
    return make


def lines(*items):
    return "".join(item + "\n" for item in items)


HTML_CASES = {
    "marker-opens-one-division": (
        lines('<div id="m">', "<p>text</p>", "</div>", "after"), ["m"], lines("after")),
    "marker-line-opens-and-closes": (
        lines("before", '<div id="m"></div>', "<div>", "</div>"), ["m"],
        lines("before", "<div>", "</div>")),
    "marker-line-without-division": (
        lines("<p>m</p>", "<div>", "</div>"), ["m"], lines("<div>", "</div>")),
    "nested-divisions": (
        lines("keep", '<div class="m">', "  <div>", "    <div>x</div>", "  </div>", "</div>",
              "tail"),
        ["m"], lines("keep", "tail")),
    "second-marker-restarts-count": (
        lines('<div id="outer">', '  <div id="inner">', "  </div>", "</div>", "tail"),
        ["outer", "inner"], lines("</div>", "tail")),
    "never-closed": (
        lines("keep", '<div id="m">', "<p>", "</p>"), ["m"], lines("keep")),
    "more-closings-than-openings": (
        lines("</div></div> m", "next", "</div>"), ["m"], lines("next", "</div>")),
    "divider-counts-as-division": (
        lines("<divider m>", "x", "</div>", "tail"), ["m"], lines("tail")),
    "case-sensitive-markers-and-tags": (
        lines("<DIV M>", "<div m>", "<DIV>", "</div>", "tail"), ["m"],
        lines("<DIV M>", "tail")),
    "markers-tried-in-order": (
        lines("a b", "<div>", "</div>"), ("zz", "b", "a"), lines("<div>", "</div>")),
    "empty-markers": (lines("<div m>", "</div>"), [], lines("<div m>", "</div>")),
    "empty-string-marker": (lines("a", "<div>", "", "b"), ["nothing", ""], ""),
    "plain-string-is-many-markers": (
        lines("xay", "keep", "zbz", "keep2"), "ab", lines("keep", "keep2")),
    "last-line-without-break": ("keep\nm", ["m"], "keep\n"),
    "no-lines": ("", [5], ""),
}

JS_CASES = {
    "marker-opens-one-brace": (
        lines("function m() {", "  a();", "  b();", "}", "tail"), ["m"], lines("tail")),
    "braces-on-one-body-line-keep-count": (
        lines("if (m) {", "  x = {a: 1};", "}", "tail"), ["m"], lines("tail")),
    "nested-braces": (
        lines("m {", "  {", "  }", "}", "}"), ["m"], lines("}")),
    "marker-line-balanced": (lines("m { }", "{", "}"), ["m"], lines("{", "}")),
    "division-tags-do-not-count": (lines("m <div>", "</div>"), ["m"], lines("</div>")),
}


@pytest.mark.parametrize("func, text, markers, expected", [
    pytest.param("delete_blocks_from_html_file", *case, id=name)
    for name, case in HTML_CASES.items()
] + [
    pytest.param("delete_blocks_from_js_file", *case, id=name)
    for name, case in JS_CASES.items()
])
def test_blocks_are_removed(inst, source, capsys, func, text, markers, expected):
    path = source(text)
    assert getattr(inst, func)(str(path), markers) is None
    assert path.read_bytes() == native(expected)
    assert capsys.readouterr().out == ""
    assert temp_files(path.parent) == []


@pytest.mark.parametrize("line_end", ["\r\n", "\r"], ids=["crlf", "lone-cr"])
@pytest.mark.parametrize("func", REMOVERS)
def test_file_is_rewritten_with_native_line_ends_even_when_nothing_goes(inst, source, func,
                                                                        line_end):
    path = source("a\nb\n".replace("\n", line_end))
    getattr(inst, func)(path, [])
    assert path.read_bytes() == native("a\nb\n")


def test_markers_are_iterated_afresh_for_every_line(inst, source):
    class Markers:
        def __init__(self):
            self.passes = 0

        def __iter__(self):
            self.passes += 1
            return iter(["m"])

    markers = Markers()
    path = source(lines("x", "m", "y"))
    inst.delete_blocks_from_html_file(str(path), markers)
    assert markers.passes == 3
    assert path.read_bytes() == native(lines("x", "y"))


@pytest.mark.parametrize("markers, error, message", [
    ([5], TypeError, "'in <string>' requires string as left operand, not int"),
    (None, TypeError, "'NoneType' object is not iterable"),
    (["zz", b"m"], TypeError, "'in <string>' requires string as left operand, not bytes"),
])
@pytest.mark.parametrize("func", REMOVERS)
def test_bad_markers_raise_and_leave_the_file(inst, source, func, markers, error, message):
    path = source("a\r\nm\r\n")
    with pytest.raises(error, match="^" + message.replace("(", r"\(") + "$"):
        getattr(inst, func)(str(path), markers)
    assert path.read_bytes() == b"a\r\nm\r\n"


@pytest.mark.parametrize("func", REMOVERS)
def test_missing_file_raises_and_creates_nothing(inst, tmp_path, capsys, func):
    missing = tmp_path / "scripts.js"
    with pytest.raises(FileNotFoundError):
        getattr(inst, func)(str(missing), ["m"])
    assert not missing.exists()
    assert capsys.readouterr().out == ""


@pytest.mark.posix_only("monkeypatches os.replace, which the Windows rewrite does not call")
@pytest.mark.parametrize("func", REMOVERS)
def test_failed_rewrite_raises_and_loses_nothing(inst, source, monkeypatch, func):
    def refuse(*args):
        raise PermissionError(13, "Permission denied")
    monkeypatch.setattr(os, "replace", refuse)
    path = source("a\r\nm {\r\n}\r\n")
    with pytest.raises(PermissionError):
        getattr(inst, func)(str(path), ["m"])
    assert path.read_bytes() == b"a\r\nm {\r\n}\r\n"
    assert sorted(os.listdir(path.parent)) == ["file.txt"]


@pytest.mark.parametrize("func, doc", list(zip(REMOVERS, [HTML_DOC, JS_DOC])))
def test_documentation_strings(inst, func, doc):
    assert getattr(inst, func).__doc__ == doc


def twin(name):
    ns = {}
    exec(f"def {name}(file_path, start_markers): pass", ns)
    return ns[name]


@pytest.mark.parametrize("args, kwargs", [
    ((), {}),
    (("p",), {}),
    ((), {"start_markers": []}),
    (("p", [], "x"), {}),
    (("p", []), {"marker": 1}),
    (("p",), {"file_path": "p"}),
    (("p", [], 1), {"file_path": "p"}),
])
@pytest.mark.parametrize("func", REMOVERS)
def test_argument_errors_match_python_and_do_no_work(inst, source, func, args, kwargs):
    path = source("m\r\n")
    args = tuple(str(path) if a == "p" else a for a in args)
    kwargs = {k: str(path) if v == "p" else v for k, v in kwargs.items()}
    with pytest.raises(TypeError) as expected:
        twin(func)(*args, **kwargs)
    with pytest.raises(TypeError) as got:
        getattr(inst, func)(*args, **kwargs)
    assert str(got.value) == str(expected.value)
    assert path.read_bytes() == b"m\r\n"


@pytest.mark.parametrize("func", REMOVERS)
def test_by_name(inst, source, func):
    path = source("m\nkeep\n")
    getattr(inst, func)(start_markers=["m"], file_path=path)
    assert path.read_bytes() == native("keep\n")
