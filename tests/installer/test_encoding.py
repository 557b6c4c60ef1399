"""Every byte of a page survives an edit whatever the default encoding: bytes
that the encoding does not define are read and written back unchanged, and
a character of the added code that it cannot write is refused before any
file is made. The default encoding here is UTF-8 in this process and ASCII
in a fresh interpreter under the C locale without UTF-8 mode (a stand-in for
the cp1252 of a Windows host, which leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D
undefined, as ASCII leaves every byte over 0x7F)."""
import pytest

from installer_support import inst  # noqa: F401  (a fixture)
from installer_support import native, run_python, temp_files

# Bytes no default encoding of this suite defines around the anchor (a lone
# 0x9D, 0xFF 0xFE), and UTF-8 text that cp1252 or ASCII cannot read
# ("\u201d" is E2 80 9D).
ODD_HEAD = b"<p>\xe2\x80\x9d caf\xc3\xa9 \x9d \xff\xfe</p>\n"
ODD_TAIL = b"<i>\x81\x8d\x8f\x90</i>\n"


def odd_page(path):
    path.write_bytes(ODD_HEAD + b"T\n" + ODD_TAIL)
    return path


@pytest.mark.parametrize("func, expected", [
    ("add_code_after_line", ODD_HEAD + b"TX" + ODD_TAIL),
    ("add_code_after_two_lines", ODD_HEAD + b"T\n" + ODD_TAIL + b"X"),
    ("delete_blocks_from_html_file", ODD_HEAD + ODD_TAIL),
    ("delete_blocks_from_js_file", ODD_HEAD + ODD_TAIL),
])
def test_undefined_bytes_survive_every_edit(inst, tmp_path, capsys, func, expected):
    path = odd_page(tmp_path / "index.html")
    if func.startswith("delete"):
        getattr(inst, func)(str(path), ["T"])
    else:
        getattr(inst, func)(str(path), "X", "T")
    assert capsys.readouterr().out == ""
    assert path.read_bytes() == expected.replace(b"\n", native("\n"))
    assert temp_files(tmp_path) == []


@pytest.mark.parametrize("code", [
    "\udc9d",           # the lone surrogate a 0x9D reads as: no character of the code
    "ok \ud800 ok",     # no encoding writes a lone surrogate
])
def test_code_the_encoding_cannot_write_is_refused_before_any_write(inst, tmp_path, capsys,
                                                                     code):
    path = odd_page(tmp_path / "index.html")
    inst.add_code_after_line(str(path), code, "T")
    out = capsys.readouterr().out
    assert out.startswith("An error occurred: ") and "codec can't encode character" in out, out
    assert path.read_bytes() == ODD_HEAD + b"T\n" + ODD_TAIL
    assert temp_files(tmp_path) == []


ASCII_ONLY = {"LC_ALL": "C", "LANG": "C", "PYTHONUTF8": "0", "PYTHONCOERCECLOCALE": "0"}

ASCII_DRIVER = """
    import locale, sys
    sys._MEIPASS = "bundle"  # empty: the registration at import just reports
    import Add_strategy_Quadrill as m
    print(locale.getpreferredencoding(False))
    for code in ("<b>ok</b>\\n", "\\u2713", "caf\\xe9"):
        m.add_code_after_line("index.html", code, "T")
        print("after", ascii(code))
    m.delete_blocks_from_html_file("index.html", ["gone"])
"""


def test_under_an_ascii_default_a_utf8_page_is_edited_byte_for_byte(tmp_path):
    # What a cp1252 host meets with a UTF-8 page: it reads, it is written
    # back byte for byte; code outside the encoding is refused, and the page
    # and the folder stay as they were.
    page = tmp_path / "index.html"
    (tmp_path / "bundle").mkdir()
    page.write_bytes(ODD_HEAD + b"T\n<gone>\xe2\x80\x9d</gone>\n" + ODD_TAIL)
    result = run_python(ASCII_DRIVER, cwd=tmp_path, env=ASCII_ONLY)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()[1:]  # after the registration's line
    if lines[0].lower() not in ("ascii", "ansi_x3.4-1968"):
        pytest.skip(f"the C locale gives {lines[0]} here")
    assert lines[1:] == [
        "after '<b>ok</b>\\n'",
        "An error occurred: 'ascii' codec can't encode character '\\u2713' in position 0: "
        "ordinal not in range(128)",
        "after '\\u2713'",
        "An error occurred: 'ascii' codec can't encode character '\\xe9' in position 3: "
        "ordinal not in range(128)",
        "after 'caf\\xe9'",
    ]
    assert page.read_bytes() == (ODD_HEAD + b"T<b>ok</b>\n" + ODD_TAIL).replace(b"\n",
                                                                            native("\n"))
    assert temp_files(tmp_path) == []
    assert sorted(p.name for p in tmp_path.iterdir()) == ["bundle", "index.html"]
