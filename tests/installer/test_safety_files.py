"""What a rewrite keeps of the file it replaces (owner, group, set-id bits),
what a killed rewrite leaves in the folder, and how rewrites wait for the
folder's lock."""
import fcntl
import os
import signal
import stat
import subprocess
import sys
import textwrap
import threading
import time

import pytest

from installer_support import inst  # noqa: F401  (a fixture)
from installer_support import native, python_env, run_python, without_capabilities

pytestmark = pytest.mark.skipif(os.name != "posix", reason="POSIX file semantics")


def driver(bundle, body):
    """A fresh interpreter's script: the module imported against an empty
    bundle folder (its registration reports the missing page), then body."""
    return textwrap.dedent(f"""
        import os, signal, sys
        sys._MEIPASS = {str(bundle)!r}
        import Add_strategy_Quadrill as m
    """) + textwrap.dedent(body)


@pytest.fixture
def pages(tmp_path):
    """A folder holding only page.html ("A", "T", "B")."""
    folder = tmp_path / "pages"
    folder.mkdir()
    (folder / "page.html").write_bytes(b"A\nT\nB\n")
    return folder


def test_set_id_bits_survive_a_writer_without_the_privilege(tmp_path, pages):
    # Writing to a file clears its set-id bits unless the writer holds the
    # privilege: the mode must be set after the writes.
    page = pages / "page.html"
    page.chmod(0o6755)
    result = run_python(driver(tmp_path, f"""
        m.add_code_after_line({str(page)!r}, "X", "T")
        m.delete_blocks_from_js_file({str(page)!r}, ["nothing"])
    """), cwd=tmp_path, prefix=without_capabilities("fsetid"))
    assert result.returncode == 0, result.stderr
    assert page.read_bytes() == native("A\nTXB\n")
    assert stat.S_IMODE(page.stat().st_mode) == 0o6755


@pytest.mark.skipif(os.name != "posix" or os.geteuid() != 0, reason="needs root to give away")
@pytest.mark.parametrize("func", ["add_code_after_two_lines", "delete_blocks_from_html_file"])
def test_owner_and_group_are_kept(inst, pages, func):
    page = pages / "page.html"
    os.chown(page, 1234, 5678)
    page.chmod(0o6640)
    if func.startswith("add"):
        inst.add_code_after_two_lines(str(page), "X\n", "T")
    else:
        inst.delete_blocks_from_html_file(str(page), ["B"])
    st = page.stat()
    assert (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (1234, 5678, 0o6640)


# Without the privilege to give a file away, the new version is the
# writer's (root's here), or has the original's group where the writer is
# in it; either way its set-id bits would be rights the original's owner
# never gave, so they go, as `cp -p` drops them.
NO_OWNER_CHANGE = ("chown", "fowner", "fsetid")


@pytest.mark.skipif(os.name != "posix" or os.geteuid() != 0, reason="needs root to give away")
@pytest.mark.parametrize("mode, groups, expected", [
    (0o6775, [], (0, 0, 0o775)),           # bob:webgrp 06775 becomes root:root 0775
    (0o4666, [], (0, 0, 0o666)),           # bob:bob 04666 becomes root:root 0666
    (0o6775, [5678], (0, 5678, 0o775)),    # the group kept, the owner not: both bits go
    (0o0664, [], (0, 0, 0o664)),           # nothing to drop
])
def test_set_id_bits_go_when_the_owner_or_group_cannot_be_kept(tmp_path, pages, mode, groups,
                                                              expected):
    page = pages / "page.html"
    os.chown(page, 1234, 5678)
    page.chmod(mode)
    pages.chmod(0o777)
    prefix = without_capabilities(*NO_OWNER_CHANGE)
    prefix.insert(1, "--groups=" + ",".join(map(str, groups)) if groups else "--clear-groups")
    result = run_python(driver(tmp_path, f"""
        m.add_code_after_line({str(page)!r}, "X", "T")
    """), cwd=tmp_path, prefix=prefix)
    assert result.returncode == 0, result.stderr
    assert page.read_bytes() == native("A\nTXB\n")
    st = page.stat()
    assert (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == expected


def stray_files(folder):
    return sorted(name for name in os.listdir(folder) if name != "page.html")


@pytest.mark.parametrize("sig", [signal.SIGKILL, signal.SIGTERM], ids=["kill", "term"])
@pytest.mark.parametrize("point, strays", [("fsync", 0), ("replace", 1)],
                         ids=["while-unnamed", "once-named"])
def test_killed_rewrite_leaves_nothing_a_later_one_keeps(inst, tmp_path, pages, point, strays,
                                                          sig):
    # Killed when the new version is complete but has no name yet, a rewrite
    # leaves nothing; killed in the instant after it got its hidden name, the
    # next rewrite of the page removes that file.
    page = pages / "page.html"
    result = run_python(driver(tmp_path, f"""
        os.{point} = lambda *args: os.kill(os.getpid(), {int(sig)})
        m.add_code_after_line({str(page)!r}, "\\nX\\n" * 100000, "T")
    """), cwd=tmp_path)
    assert result.returncode == -sig
    assert page.read_bytes() == b"A\nT\nB\n"
    left = stray_files(pages)
    assert len(left) == strays
    assert all(name.startswith(".page.html.") and name.endswith(".tmp") for name in left)
    inst.add_code_after_line(str(page), "Y", "B")
    assert page.read_bytes() == native("A\nT\nBY")
    assert stray_files(pages) == []


def test_a_killed_rewrites_file_is_removed_in_a_folder_that_cannot_be_listed(tmp_path, pages):
    # Killed once its new version has a name, in a folder the writer may not
    # read: the next rewrite knows that name without a listing.
    page = pages / "page.html"
    pages.chmod(0o300)
    unprivileged = without_capabilities("dac_override", "dac_read_search")
    try:
        killed = run_python(driver(tmp_path, f"""
            os.replace = lambda *args: os.kill(os.getpid(), signal.SIGKILL)
            m.add_code_after_line({str(page)!r}, "X", "T")
        """), cwd=tmp_path, prefix=unprivileged)
        pages.chmod(0o700)
        assert killed.returncode == -signal.SIGKILL
        assert len(stray_files(pages)) == 1
        pages.chmod(0o300)
        result = run_python(driver(tmp_path, f"""
            m.add_code_after_line({str(page)!r}, "Y", "B")
        """), cwd=tmp_path, prefix=unprivileged)
    finally:
        pages.chmod(0o700)
    assert result.returncode == 0, result.stderr
    assert page.read_bytes() == native("A\nT\nBY")
    assert stray_files(pages) == []


def test_only_leftovers_of_the_same_page_are_removed(inst, pages):
    others = [".page.html.0123456789AB.tmp", ".page.html.notours.tmp", "page.html.0123456789ab.tmp",
              ".other.html.0123456789ab.tmp", ".page.html.0123456789ab.tmp.bak"]
    for name in others + [".page.html.0123456789ab.tmp"]:
        (pages / name).write_bytes(b"x")
    (pages / ".page.html.abcdefabcdef.tmp").mkdir()
    inst.add_code_after_line(str(pages / "page.html"), "Y", "B")
    assert stray_files(pages) == sorted(others + [".page.html.abcdefabcdef.tmp"])


def start_waiting_writer(tmp_path, page):
    # Ctrl-C's handler is set before "ready": an interpreter started with
    # SIGINT ignored (as a background job's children are) installs none, and
    # the signal would be lost.
    proc = subprocess.Popen(
        [sys.executable, "-c", driver(tmp_path, f"""
            signal.signal(signal.SIGINT, signal.default_int_handler)
            print("ready", flush=True)
            m.add_code_after_line({str(page)!r}, "X", "T")
            print("done", flush=True)
        """)], cwd=tmp_path, env=python_env(), stdout=subprocess.PIPE,
        stderr=subprocess.PIPE, text=True)
    assert proc.stdout.readline().startswith("An error occurred")  # its registration
    assert proc.stdout.readline() == "ready\n"
    time.sleep(0.3)
    return proc


@pytest.mark.parametrize("then", ["released", "interrupted"])
def test_rewrite_waits_for_the_folder_lock_and_can_be_interrupted(tmp_path, pages, then):
    page = pages / "page.html"
    folder = os.open(pages, os.O_RDONLY)
    try:
        fcntl.flock(folder, fcntl.LOCK_EX)
        proc = start_waiting_writer(tmp_path, page)
        assert proc.poll() is None
        assert page.read_bytes() == b"A\nT\nB\n"
        if then == "released":
            fcntl.flock(folder, fcntl.LOCK_UN)
        else:
            proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=20)
    finally:
        os.close(folder)
    if then == "released":
        assert (proc.returncode, out) == (0, "done\n"), err
        assert page.read_bytes() == native("A\nTXB\n")
    else:
        assert proc.returncode == -signal.SIGINT and "KeyboardInterrupt" in err
        assert page.read_bytes() == b"A\nT\nB\n"
    assert stray_files(pages) == []


def test_folder_that_cannot_be_listed_is_rewritten_under_the_pages_lock(tmp_path, pages):
    page = pages / "page.html"
    pages.chmod(0o333)
    try:
        result = run_python(driver(tmp_path, f"""
            m.add_code_after_line({str(page)!r}, "X", "T")
        """), cwd=tmp_path, prefix=without_capabilities("dac_override", "dac_read_search"))
    finally:
        pages.chmod(0o755)
    assert result.returncode == 0, result.stderr
    assert result.stdout.count("An error occurred") == 1  # the registration's
    assert page.read_bytes() == native("A\nTXB\n")
    assert stray_files(pages) == []


def test_rewrite_waits_seconds_for_the_folder_lock(inst, tmp_path, capsys, monkeypatch):
    # One rewrite stays inside its locked stretch for 2 s; a second rewrite
    # of the page waits for it and then keeps both insertions.
    hold = 2.0
    page = tmp_path / "page.html"
    page.write_bytes(b"A\nT\nB\n")
    real_chmod = os.chmod
    inside = threading.Event()
    first = {}

    def chmod(*args, **kwargs):
        if threading.current_thread().name == "holder" and not inside.is_set():
            inside.set()
            time.sleep(hold)
        return real_chmod(*args, **kwargs)
    monkeypatch.setattr(os, "chmod", chmod)

    def holder():
        try:
            inst.add_code_after_line(str(page), "X", "T")
        except BaseException as e:  # reported below
            first["error"] = e
    thread = threading.Thread(target=holder, name="holder")
    thread.start()
    try:
        assert inside.wait(10)
        t0 = time.monotonic()
        inst.add_code_after_line(str(page), "Y", "B")
        waited = time.monotonic() - t0
    finally:
        thread.join(30)
    assert "error" not in first
    assert capsys.readouterr().out == ""
    assert waited > hold / 2
    assert page.read_bytes() == "A\nTXBY".replace("\n", os.linesep).encode()  # both kept
    assert os.listdir(tmp_path) == ["page.html"]
