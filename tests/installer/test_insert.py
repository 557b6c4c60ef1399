"""The three line-anchored insertion functions, called in this process."""
import builtins
import locale
import os
import stat
import subprocess
import sys
import textwrap

import pytest

from conftest import LIB_DIR
from installer_support import inst  # noqa: F401  (a fixture)
from installer_support import native, temp_files, without_capabilities

INSERTERS = ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"]


@pytest.fixture
def page(tmp_path):
    """Writes a file from text (LF ends, given as is) and returns its path."""
    def make(text, name="page.html"):
        path = tmp_path / name
        path.write_bytes(text.encode())
        return path
    return make


@pytest.mark.parametrize("func, text, code, expected", [
    # add_code_after_line: the code continues the anchor's own line.
    ("add_code_after_line", "A\nT\nB\n", "\nX\n", "A\nT\nX\nB\n"),
    ("add_code_after_line", "A\nT\nB\n", "X", "A\nTXB\n"),
    ("add_code_after_line", "A\nT \t\nB\n", "X", "A\nT \tXB\n"),
    ("add_code_after_line", "A\nT", "\nX\n", "A\nT\nX\n"),
    ("add_code_after_line", "pre T post\nT\n", "!", "pre T post!T\n"),
    # add_code_after_two_lines: after the line that follows the match.
    ("add_code_after_two_lines", "A\nT\nB\nC\n", "X\n", "A\nT\nB\nX\nC\n"),
    ("add_code_after_two_lines", "A\nT\n", "X\n", "A\nT\nX\n"),
    ("add_code_after_two_lines", "T\nT\nT\n", "X\n", "T\nT\nX\nT\n"),
    # add_code_after_three_lines: after the third line that follows the match.
    ("add_code_after_three_lines", "T\nA\nB\nC\nD\n", "X\n", "T\nA\nB\nC\nX\nD\n"),
    ("add_code_after_three_lines", "A\nT\n", "X\n", "A\nT\nX\n"),
    ("add_code_after_three_lines", "T\nA\nB\nC", "\nX", "T\nA\nB\nC\nX"),
])
def test_insertion_lands_where_the_variant_puts_it(inst, page, capsys, func, text, code,
                                                   expected):
    path = page(text)
    assert getattr(inst, func)(str(path), code, "T") is None
    assert capsys.readouterr().out == ""
    assert path.read_bytes() == native(expected)
    assert temp_files(path.parent) == []


@pytest.mark.parametrize("line_end", ["\r\n", "\r"], ids=["crlf", "lone-cr"])
@pytest.mark.parametrize("func", INSERTERS)
def test_foreign_line_ends_read_as_one_break(inst, page, func, line_end):
    path = page("T\nA\nB\nC\nD\n".replace("\n", line_end))
    getattr(inst, func)(str(path), "X\n", "T")
    expected = {"add_code_after_line": "TX\nA\nB\nC\nD\n",
                "add_code_after_two_lines": "T\nA\nX\nB\nC\nD\n",
                "add_code_after_three_lines": "T\nA\nB\nC\nX\nD\n"}[func]
    assert path.read_bytes() == native(expected)


@pytest.mark.parametrize("text", ["A\nT\nB\nC\n", "A\nT\nB\n"], ids=["two-after", "one-after"])
def test_three_lines_variant_short_of_lines_reports_index_error(inst, page, capsys, text):
    path = page(text)
    inst.add_code_after_three_lines(str(path), "X\n", "T")
    assert capsys.readouterr().out == "An error occurred: list index out of range\n"
    assert path.read_bytes() == text.encode()


@pytest.mark.parametrize("func", INSERTERS)
@pytest.mark.parametrize("text, target", [
    ("", "T"),
    ("A\nt\n", "T"),
    ("A\nT", "T\n"),
    ("A\nT\n", " T"),
], ids=["empty", "other-case", "no-line-break-on-last-line", "leading-space"])
def test_missing_target_prints_and_leaves_the_file(inst, page, capsys, func, text, target):
    path = page(text)
    getattr(inst, func)(path, "X\n", target)
    assert capsys.readouterr().out == (
        f"Target line '{target}' not found in file. Code not added.\n")
    assert path.read_bytes() == text.encode()


def test_path_like_and_keyword_arguments_are_accepted(inst, page):
    path = page("T\n")
    inst.add_code_after_two_lines(target_line="T", code_to_add="X\n", file_path=path)
    assert path.read_bytes() == native("T\nX\n")


@pytest.mark.parametrize("func", INSERTERS)
def test_missing_file_is_reported_not_raised(inst, tmp_path, capsys, func):
    missing = str(tmp_path / "index.html")
    assert getattr(inst, func)(missing, "X", "T") is None
    assert capsys.readouterr().out == (
        f"An error occurred: [Errno 2] No such file or directory: {missing!r}\n")
    assert not os.path.exists(missing)


def test_undecodable_bytes_survive_the_edit(inst, page, capsys):
    encoding = locale.getpreferredencoding(False).lower().replace("-", "")
    if encoding not in ("utf8", "ascii", "ansi_x3.41968"):
        pytest.skip("needs a default encoding that rejects byte 0xff")
    path = page("T\n")
    path.write_bytes(b"T\n\xff\xfe\n")
    inst.add_code_after_line(str(path), "X", "T")
    assert capsys.readouterr().out == ""
    assert path.read_bytes() == b"TX\xff\xfe" + native("\n")


@pytest.mark.parametrize("target, message", [
    (5, "'in <string>' requires string as left operand, not int"),
    (None, "'in <string>' requires string as left operand, not NoneType"),
])
def test_non_text_target_is_reported(inst, page, capsys, target, message):
    path = page("T\n")
    inst.add_code_after_line(str(path), "X", target)
    assert capsys.readouterr().out == f"An error occurred: {message}\n"
    assert path.read_bytes() == b"T\n"


class Boom(Exception):
    pass


def failing(error):
    def fail(*args, **kwargs):
        raise error
    return fail


# Ways the rewrite can fail after the new text exists: the original must come
# through byte for byte, with no temporary file left in its folder.
WRITE_FAILURES = {
    "code-not-text": (5, None, "write() argument must be str, not int"),
    "unencodable": ("\udcff\n", None, "can't encode character '\\udcff'"),
    "fsync-fails": ("X\n", ("fsync", OSError(28, "No space left on device")),
                    "[Errno 28] No space left on device"),
    "chmod-fails": ("X\n", ("chmod", PermissionError(1, "Operation not permitted")),
                    "[Errno 1] Operation not permitted"),
    "replace-fails": ("X\n", ("replace", PermissionError(13, "Permission denied")),
                      "[Errno 13] Permission denied"),
}


@pytest.mark.posix_only("monkeypatches os.replace, which the Windows rewrite does not call",
                        only=["replace-fails"])
@pytest.mark.parametrize("case", WRITE_FAILURES)
def test_failed_rewrite_loses_nothing(inst, page, capsys, monkeypatch, case):
    code, patch, message = WRITE_FAILURES[case]
    if patch:
        monkeypatch.setattr(os, patch[0], failing(patch[1]))
    path = page("A\r\nT\r\nB\r\n")
    inst.add_code_after_line(str(path), code, "T")
    out = capsys.readouterr().out
    assert out.startswith("An error occurred: ") and message in out
    assert path.read_bytes() == b"A\r\nT\r\nB\r\n"
    assert temp_files(path.parent) == []
    assert sorted(os.listdir(path.parent)) == ["page.html"]


def without_override():
    """A command prefix under which file permissions bind, even for root."""
    return without_capabilities("dac_override", "dac_read_search")


@pytest.mark.posix_only("a folder's mode 0o555 does not stop writes into it on Windows")
def test_unwritable_file_or_folder_is_reported_and_left_alone(tmp_path):
    (tmp_path / "ro.html").write_bytes(b"T\r\n")
    (tmp_path / "ro.html").chmod(0o444)
    folder = tmp_path / "locked"
    folder.mkdir()
    (folder / "w.html").write_bytes(b"T\r\n")
    folder.chmod(0o555)
    driver = textwrap.dedent(f"""
        import sys
        sys._MEIPASS = {str(tmp_path)!r}
        import Add_strategy_Quadrill as m
        m.add_code_after_line("ro.html", "X", "T")
        m.add_code_after_line("locked/w.html", "X", "T")
        for path in ("ro.html", "locked/w.html"):
            try:
                m.delete_blocks_from_html_file(path, ["T"])
            except PermissionError as e:
                print("raised", e)
    """)
    env = dict(os.environ, PYTHONPATH=str(LIB_DIR))
    try:
        result = subprocess.run(without_override() + [sys.executable, "-c", driver],
                                cwd=tmp_path, env=env, capture_output=True, text=True,
                                timeout=60)
    finally:
        folder.chmod(0o755)
    assert result.returncode == 0, result.stderr
    out = result.stdout.splitlines()
    assert out[0].startswith("An error occurred: [Errno 2]")  # no index.html in the bundle
    assert out[1] == "An error occurred: [Errno 13] Permission denied: 'ro.html'"
    assert out[2].startswith("An error occurred: [Errno 13] Permission denied:")
    assert out[3] == "raised [Errno 13] Permission denied: 'ro.html'"
    assert out[4].startswith("raised [Errno 13] Permission denied:")
    assert (tmp_path / "ro.html").read_bytes() == b"T\r\n"
    assert (folder / "w.html").read_bytes() == b"T\r\n"
    assert os.listdir(folder) == ["w.html"]


@pytest.mark.posix_only("permission bits: Windows keeps only the read-only flag")
def test_rewrite_keeps_permission_bits(inst, page):
    path = page("T\n")
    path.chmod(0o640)
    inst.add_code_after_line(str(path), "X", "T")
    assert path.read_bytes() == native("TX")
    assert stat.S_IMODE(path.stat().st_mode) == 0o640


@pytest.mark.posix_only("symbolic links: Windows needs a privilege for them, Wine makes none")
@pytest.mark.skipif(not hasattr(os, "symlink"), reason="no symbolic links")
def test_rewrite_through_a_link_edits_the_linked_file(inst, page):
    real = page("T\n", name="real.html")
    link = real.parent / "link.html"
    link.symlink_to(real)
    inst.add_code_after_line(str(link), "X", "T")
    assert link.is_symlink()
    assert real.read_bytes() == native("TX")


@pytest.mark.parametrize("error", [KeyboardInterrupt, SystemExit])
@pytest.mark.parametrize("func", INSERTERS)
def test_interrupts_and_exit_requests_are_not_caught(inst, page, capsys, monkeypatch, func,
                                                     error):
    path = page("T\n")
    monkeypatch.setattr(builtins, "open", failing(error))
    with pytest.raises(error):
        getattr(inst, func)(str(path), "X", "T")
    assert capsys.readouterr().out == ""


def test_ordinary_errors_from_anywhere_in_the_work_are_caught(inst, page, capsys, monkeypatch):
    path = page("T\n")
    monkeypatch.setattr(builtins, "open", failing(Boom("host says no")))
    assert inst.add_code_after_line(str(path), "X", "T") is None
    assert capsys.readouterr().out == "An error occurred: host says no\n"


def twin(name):
    """An ordinary Python function with the same parameters, for its messages."""
    ns = {}
    exec(f"def {name}(file_path, code_to_add, target_line): pass", ns)
    return ns[name]


CALLS = [
    ((), {}),
    (("p",), {}),
    (("p", "c"), {}),
    ((), {"file_path": "p"}),
    (("p", "c", "t", "x"), {}),
    (("p", "c", "t", "x", "y"), {}),
    (("p", "c", "t"), {"bogus": 1}),
    (("p", "c"), {"file_path": "p"}),
    (("p", "c", "t", "x"), {"file_path": "p"}),
    (("p", "c", "t", "x"), {"bogus": 1}),
    (("p",), {"target_line": "t", "bogus": 1}),
]


@pytest.mark.parametrize("args, kwargs", CALLS)
@pytest.mark.parametrize("func", INSERTERS)
def test_argument_errors_match_python_and_do_no_work(inst, page, capsys, func, args, kwargs):
    path = page("T\n")
    args = tuple(str(path) if a == "p" else a for a in args)
    with pytest.raises(TypeError) as expected:
        twin(func)(*args, **kwargs)
    with pytest.raises(TypeError) as got:
        getattr(inst, func)(*args, **kwargs)
    assert str(got.value) == str(expected.value)
    assert capsys.readouterr().out == ""
    assert path.read_bytes() == b"T\n"


@pytest.mark.parametrize("func", INSERTERS)
def test_signature_is_visible(inst, func):
    import inspect
    assert list(inspect.signature(getattr(inst, func)).parameters) == [
        "file_path", "code_to_add", "target_line"]
    assert getattr(inst, func).__doc__ is None
