"""The system calls of a rewrite that no result shows: the syncs around the
replace, the locks where a file system refuses flock, and the exclusive
creation of a named temporary file. A small preloaded library
(tests/support/fs_shim.c, built here with the system's C compiler) logs the
calls or refuses them as such file systems do."""
import os
import shutil
import stat
import subprocess
import textwrap
from pathlib import Path

import pytest

from installer_support import native, run_python

pytestmark = pytest.mark.skipif(not hasattr(os, "O_TMPFILE"),
                                reason="preloading a library into Linux's C library")

SHIM_SOURCE = Path(__file__).resolve().parents[1] / "support" / "fs_shim.c"
ORIGINAL = b"A\nT\nB\n"


@pytest.fixture(scope="module")
def shim(tmp_path_factory):
    compiler = shutil.which("cc") or shutil.which("gcc")
    if not compiler:
        pytest.skip("no C compiler to build the preloaded library")
    built = tmp_path_factory.mktemp("shim") / "fs_shim.so"
    subprocess.run([compiler, "-shared", "-fPIC", "-o", str(built), str(SHIM_SOURCE), "-ldl"],
                   check=True, capture_output=True, timeout=120)
    return built


@pytest.fixture
def page(tmp_path):
    folder = tmp_path / "pages"
    folder.mkdir()
    path = folder / "page.html"
    path.write_bytes(ORIGINAL)
    return path


def rewrite(tmp_path, shim, page, **settings):
    """add_code_after_line on page in a fresh interpreter with the library
    preloaded (after any preloaded sanitizer runtime, which must come
    first): "written", or the error the rewrite reported."""
    preload = " ".join(filter(None, [os.environ.get("LD_PRELOAD"), str(shim)]))
    env = {"LD_PRELOAD": preload, **{f"FS_SHIM_{k.upper()}": v for k, v in settings.items()}}
    code = f"""
        import sys
        sys._MEIPASS = {str(tmp_path)!r}
        import Add_strategy_Quadrill as m
        print("rewrite:", flush=True)
        m.add_code_after_line({str(page)!r}, "X", "T")
    """
    try:
        done = run_python(textwrap.dedent(code), cwd=tmp_path, env=env)
    except subprocess.TimeoutExpired:
        pytest.fail("the rewrite blocked")
    assert done.returncode == 0, done.stderr
    said = done.stdout.split("rewrite:\n", 1)[1].splitlines()
    assert len(said) <= 1, said
    return said[0].removeprefix("An error occurred: ") if said else "written"


def node(path):
    st = os.stat(path)
    return f"{st.st_dev}:{st.st_ino}"


def test_the_folder_is_synced_after_the_replace(tmp_path, shim, page):
    # The new version is synced before it is moved into place, and the
    # folder after the move: else a crash may leave the old name or an empty
    # file.
    log = tmp_path / "calls.log"
    assert rewrite(tmp_path, shim, page, log=str(log)) == "written"
    assert page.read_bytes() == native("A\nTXB\n")
    calls = log.read_text().splitlines()
    assert calls.count("rename") == 1, calls
    moved = calls.index("rename")
    assert calls[moved - 1] == f"fsync file {node(page)}", calls
    assert f"fsync dir {node(page.parent)}" in calls[moved + 1:], calls


@pytest.mark.parametrize("refused, expected", [
    ("file", "written"),  # the folder's lock alone
    ("dir", "written"),   # the page's lock alone
    ("dir,file", "neither"),
])
def test_flock_refused_by_the_file_system(tmp_path, shim, page, refused, expected):
    result = rewrite(tmp_path, shim, page, no_flock=refused)
    assert result.startswith(expected), result
    if expected == "written":
        assert page.read_bytes() == native("A\nTXB\n")
    else:
        assert result == (f"neither {str(page)!r} nor its folder can be locked here, so a "
                          "rewrite could lose another's edit; the file was left alone")
        assert page.read_bytes() == ORIGINAL
    assert sorted(p.name for p in page.parent.iterdir()) == ["page.html"]


def test_the_named_temporary_file_never_opens_what_is_at_its_name(tmp_path, shim, page):
    # Without the folder's lock the new version's name is the locked
    # version's own (its inode), and without unnamed files it is created by
    # that name: exclusively, so a FIFO put there is neither opened (which
    # would block) nor replaced; the rewrite fails and leaves both alone.
    squatter = page.parent / f".page.html.{page.stat().st_ino & 0xffffffffffff:012x}.tmp"
    os.mkfifo(squatter)
    result = rewrite(tmp_path, shim, page, no_flock="dir", no_tmpfile="1")
    assert result == f"[Errno 17] File exists: {str(page.parent)!r}", result
    assert stat.S_ISFIFO(squatter.lstat().st_mode)
    assert page.read_bytes() == ORIGINAL
    assert sorted(p.name for p in page.parent.iterdir()) == [squatter.name, "page.html"]
