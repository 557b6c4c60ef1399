"""The same calls give the same answers on every platform: the transcript of
cross_platform_transcript.py (ladder, pause setting and settings reads, the
simulator and the estimate on the native and the exact path with the
generator's state, the search, two live sessions on the simulated table with
their call logs, the installer's registration and edits as bytes, a failed
rewrite) made here in a fresh interpreter, against the one of another
platform.

Under `make windows-python` this runs in the Windows CPython and the other
side is the Linux build's transcript ($QUADRILL_LINUX_TRANSCRIPT); elsewhere
the other side is a second fresh run here, so the transcript holds nothing
that changes from run to run.

The one difference by design: the settings file is read in the
interpreter's default encoding (UTF-8 on Linux, cp1252 on Windows), so a
document holding characters outside ASCII reads differently.
"""
import json
import locale
import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import LIB_DIR
from installer_support import inst  # noqa: F401  (a fixture)

SCRIPT = Path(__file__).resolve().parents[1] / "support" / "cross_platform_transcript.py"
# Sections that must match line for line.
SAME = ["ladder", "pause", "settings empty", "settings ascii", "settings not-json",
        "simulator native", "estimate native", "simulator exact", "estimate exact", "search",
        "live session", "installer registration", "installer"]
READ_APART = "settings utf8"
PAGE_BYTES = "installer page bytes"
LONG_PATH = "installer long path"
FAILED_REWRITE = "installer failed rewrite"
WINDOWS = sys.platform == "win32"


def sections(text):
    found, name = {}, None
    for line in text.splitlines():
        if line.startswith("## "):
            name = line[3:]
            found[name] = []
        else:
            found[name].append(line)
    return found


def transcript(folder):
    folder.mkdir()
    env = dict(os.environ, QUADRILL_LIB_DIR=str(LIB_DIR))
    run = subprocess.run([sys.executable, str(SCRIPT)], cwd=folder, env=env,
                         capture_output=True, timeout=600)
    assert run.returncode == 0, run.stderr.decode(errors="replace")
    return sections(run.stdout.decode("utf-8"))


@pytest.fixture(scope="module")
def sides(tmp_path_factory):
    """(this platform's transcript, the other side's)."""
    here = transcript(tmp_path_factory.mktemp("cross") / "here")
    other = os.environ.get("QUADRILL_LINUX_TRANSCRIPT")
    if other:
        there = sections(Path(other).read_text(encoding="utf-8"))
    else:
        there = transcript(tmp_path_factory.mktemp("cross") / "again")
    return here, there


def test_both_transcripts_hold_the_same_sections(sides):
    here, there = sides
    expected = SAME + [READ_APART, PAGE_BYTES, LONG_PATH, FAILED_REWRITE]
    assert sorted(here) == sorted(there) == sorted(expected)


@pytest.mark.parametrize("name", SAME)
def test_the_section_is_identical(sides, name):
    here, there = sides
    assert here[name] == there[name]


def test_the_settings_read_differs_by_the_default_encoding_alone(sides):
    here, there = sides
    import cross_platform_transcript as t
    raw = t.SETTINGS_UTF8.encode("utf-8")
    linux_side = os.environ.get("QUADRILL_LINUX_TRANSCRIPT")
    other_encoding = "utf-8" if linux_side else locale.getencoding()
    assert here[READ_APART] == [repr(json.loads(raw.decode(locale.getencoding()))), "True"]
    assert there[READ_APART] == [repr(json.loads(raw.decode(other_encoding))), "True"]


def test_every_byte_of_a_page_survives_an_edit(sides):
    here, there = sides
    assert here[PAGE_BYTES] == there[PAGE_BYTES]


def test_a_page_at_a_long_path_is_edited(sides):
    here, there = sides
    assert here[LONG_PATH] == there[LONG_PATH]


def test_a_code_the_encoding_cannot_write_leaves_nothing_behind(sides):
    here, there = sides
    for side in (here, there):
        assert side[FAILED_REWRITE][0] == "'leftovers' []"
    # Written where the default encoding can (Linux), else refused with the
    # page untouched.
    assert here[FAILED_REWRITE][1] in ("'page' 'unchanged'", there[FAILED_REWRITE][1])


FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM = 0x2, 0x4


@pytest.mark.skipif(not WINDOWS, reason="file attributes are Windows' own")
def test_a_rewrite_keeps_the_pages_attributes(inst, tmp_path):
    import ctypes
    path = tmp_path / "page.html"
    path.write_bytes(b"A\nT\nB\n")
    assert ctypes.windll.kernel32.SetFileAttributesW(str(path), FILE_ATTRIBUTE_SYSTEM)
    before = path.stat().st_file_attributes
    inst.add_code_after_line(str(path), "X", "T")
    assert path.read_bytes() == b"A\r\nTXB\r\n"
    assert path.stat().st_file_attributes == before
