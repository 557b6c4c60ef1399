"""What a rewrite must not lose or damage: special files in the page's place
and other writers' changes."""
import os
import stat
import subprocess
import sys
import textwrap
import threading
import time

import pytest

from installer_support import inst  # noqa: F401  (a fixture)
from installer_support import native, python_env
from same_size_writes import KEEP_MTIME, aged, write_in_place

INSERTERS = ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"]
REMOVERS = ["delete_blocks_from_html_file", "delete_blocks_from_js_file"]

pytestmark = pytest.mark.skipif(os.name != "posix", reason="POSIX file semantics")


def call(inst, func, path):
    """Each kind of function on one page: insert X after T, or drop blocks at m."""
    if func in INSERTERS:
        return getattr(inst, func)(str(path), "X\n", "T")
    return getattr(inst, func)(str(path), ["m"])


@pytest.fixture
def fifo_unblocker():
    """After a while, keeps opening the FIFOs given to it for reading and
    writing, so that a rewrite which opened one anyway fails its test instead
    of hanging."""
    fifos = []
    stop = threading.Event()

    def unblock():
        if stop.wait(3.0):
            return
        while not stop.wait(0.2):
            for path in fifos:
                os.close(os.open(path, os.O_RDWR | os.O_NONBLOCK))
    thread = threading.Thread(target=unblock, daemon=True)
    thread.start()
    yield fifos.append
    stop.set()
    thread.join()


def device_node(folder):
    """A character device to stand for the page: a node of the null device
    made in the test's folder where the process may (as root: a rewrite that
    replaced the device by mistake must not hit the system's /dev/null),
    else /dev/null itself, which only root could replace."""
    node = folder / "null"
    try:
        os.mknod(node, stat.S_IFCHR | 0o666, os.makedev(1, 3))
        return node
    except (PermissionError, AttributeError):
        if os.geteuid() == 0:
            pytest.skip("root without the right to make a device node")
        return "/dev/null"


def special_page(kind, folder, arm):
    page = folder / "page.html"
    if kind == "fifo":
        os.mkfifo(page)
        arm(page)
        return page, "FIFO"
    if kind == "link-to-fifo":
        os.mkfifo(folder / "pipe")
        arm(folder / "pipe")
        page.symlink_to(folder / "pipe")
        return page, "FIFO"
    page.symlink_to(device_node(folder))
    return page, "character device"


@pytest.mark.parametrize("func", INSERTERS + REMOVERS)
@pytest.mark.parametrize("kind", ["fifo", "link-to-fifo", "link-to-device"])
def test_special_file_is_refused_before_it_is_opened(inst, tmp_path, capsys, fifo_unblocker,
                                                      func, kind):
    page, what = special_page(kind, tmp_path, fifo_unblocker)
    before = os.stat(page)
    names = sorted(os.listdir(tmp_path))
    message = f"{str(page)!r} is a {what}, not a regular file; it was left alone"
    if func in INSERTERS:
        assert call(inst, func, page) is None
        assert capsys.readouterr().out == f"An error occurred: {message}\n"
    else:
        with pytest.raises(OSError) as raised:
            call(inst, func, page)
        assert str(raised.value) == message
    after = os.stat(page)
    assert (after.st_ino, after.st_mode, after.st_rdev) == (
        before.st_ino, before.st_mode, before.st_rdev)
    assert sorted(os.listdir(tmp_path)) == names
    assert os.path.islink(page) == kind.startswith("link")


def test_folder_is_refused_with_the_systems_error(inst, tmp_path, capsys):
    inst.add_code_after_line(str(tmp_path), "X", "T")
    assert capsys.readouterr().out == (
        f"An error occurred: [Errno 21] Is a directory: {str(tmp_path)!r}\n")


# The page of the concurrency tests: one anchor line, then the rest.
SHARED_PAGE = "<select>\nT\n</select>\n"
ROUNDS = 40


def inserted(text, writers):
    """The insertions found in the page: every writer's every round, once."""
    found = sorted(line for line in text.splitlines() if line.startswith("w"))
    return found == sorted(f"w{w}-{i}" for w in range(writers) for i in range(ROUNDS))


def start_writers(page, bundle, count):
    """count processes that each insert ROUNDS lines after T, starting together."""
    driver = textwrap.dedent(f"""
        import sys, time
        sys._MEIPASS = {str(bundle)!r}
        import Add_strategy_Quadrill as m
        writer, start = int(sys.argv[1]), float(sys.argv[2])
        while time.time() < start:
            pass
        for i in range({ROUNDS}):
            m.add_code_after_line({str(page)!r}, "\\nw%d-%d\\n" % (writer, i), "T")
    """)
    start = str(time.time() + 0.5)
    return [subprocess.Popen([sys.executable, "-c", driver, str(w), start], cwd=bundle,
                             env=python_env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True) for w in range(count)]


def test_concurrent_processes_keep_every_insertion(tmp_path):
    pages = tmp_path / "pages"
    pages.mkdir()
    page = pages / "index.html"
    page.write_bytes(SHARED_PAGE.encode())
    for proc in start_writers(page, tmp_path, 2):
        out, err = proc.communicate(timeout=60)
        assert proc.returncode == 0, err
        assert out.count("\n") == 1 and "No such file" in out  # its own registration only
    text = page.read_text()
    assert inserted(text, 2)
    assert text.startswith("<select>\nT\n") and text.endswith("</select>\n")
    assert os.listdir(pages) == ["index.html"]


def test_concurrent_threads_keep_every_insertion(inst, tmp_path, capsys):
    page = tmp_path / "index.html"
    page.write_bytes(SHARED_PAGE.encode())

    def writer(w):
        for i in range(ROUNDS):
            inst.add_code_after_two_lines(str(page), f"w{w}-{i}\n", "<select>")
    threads = [threading.Thread(target=writer, args=(w,)) for w in range(3)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
    assert capsys.readouterr().out == ""
    assert inserted(page.read_text(), 3)
    assert os.listdir(tmp_path) == ["index.html"]


def foreign_replace(page, text):
    other = page.parent / "other-writer"
    other.write_bytes(text.encode())
    os.replace(other, page)


def foreign_append(page, text):
    with open(page, "ab") as f:
        f.write(text[len(page.read_text()):].encode())


# One insertion and one removal, with what they make of the foreign version.
EDITS = {
    "insert": (lambda inst, p: inst.add_code_after_line(str(p), "X", "T"), "A\nTXB\nW\n"),
    "remove": (lambda inst, p: inst.delete_blocks_from_html_file(str(p), ["B"]), "A\nT\nW\n"),
}


def chmod_with_a_writer_first(monkeypatch, page, writer, times):
    """os.chmod, which the rewrite calls between its read and its replace,
    preceded by another writer's change (the first `times` calls)."""
    real_chmod = os.chmod
    calls = []

    def chmod(*args, **kwargs):
        calls.append(args)
        if len(calls) <= times:
            writer(page, "A\nT\nB\n" + "W\n" * len(calls))
        return real_chmod(*args, **kwargs)
    monkeypatch.setattr(os, "chmod", chmod)
    return calls


@pytest.mark.parametrize("writer", [foreign_replace, foreign_append], ids=["replaced", "in-place"])
@pytest.mark.parametrize("edit", EDITS)
def test_foreign_change_before_the_replace_is_read_again(inst, tmp_path, capsys, monkeypatch,
                                                          writer, edit):
    page = tmp_path / "page.html"
    page.write_bytes(b"A\nT\nB\n")
    calls = chmod_with_a_writer_first(monkeypatch, page, writer, times=1)
    run, expected = EDITS[edit]
    run(inst, page)
    assert capsys.readouterr().out == ""
    assert page.read_bytes() == native(expected)
    assert len(calls) == 2
    assert os.listdir(tmp_path) == ["page.html"]


@pytest.mark.parametrize("edit", EDITS)
def test_a_file_that_keeps_changing_is_left_to_its_writer(inst, tmp_path, capsys, monkeypatch,
                                                          edit):
    page = tmp_path / "page.html"
    page.write_bytes(b"A\nT\nB\n")
    calls = chmod_with_a_writer_first(monkeypatch, page, foreign_replace, times=100)
    message = (f"{str(page)!r} was changed by another writer during each of 5 rewrites in a "
               "row; it was left as that writer made it")
    run, _ = EDITS[edit]
    if edit == "insert":
        run(inst, page)
        assert capsys.readouterr().out == f"An error occurred: {message}\n"
    else:
        with pytest.raises(OSError, match="^" + message.replace("(", r"\(") + "$"):
            run(inst, page)
    assert len(calls) == 5
    assert page.read_bytes() == b"A\nT\nB\n" + b"W\n" * 5
    assert os.listdir(tmp_path) == ["page.html"]


# A foreign same-size rewrite in place.
PAGE, FOREIGN = b"A\nT\nB\n", b"A\nT\nC\n"   # the same size
SAME_SIZE_EDITS = {
    "insert": lambda inst, p: inst.add_code_after_line(str(p), "X", "T"),
    "remove": lambda inst, p: inst.delete_blocks_from_html_file(str(p), ["B"]),
}


@KEEP_MTIME
@pytest.mark.parametrize("edit", SAME_SIZE_EDITS)
def test_same_size_rewrite_in_place_is_read_again(inst, tmp_path, capsys, monkeypatch, edit,
                                                  keep_mtime):
    # What the edit makes of the foreign version, worked out first.
    reference = tmp_path / "reference.html"
    reference.write_bytes(FOREIGN)
    SAME_SIZE_EDITS[edit](inst, reference)
    expected = reference.read_bytes()

    page = tmp_path / "page.html"
    page.write_bytes(PAGE)
    aged(page)
    real_chmod = os.chmod
    seen = os.stat(page)
    writes = []

    # os.chmod is what the rewrite calls between its read and its replace.
    def chmod(*args, **kwargs):
        if not writes:
            write_in_place(page, FOREIGN, keep_mtime)
            now = os.stat(page)
            writes.append((now.st_mtime_ns, now.st_ctime_ns) != (seen.st_mtime_ns,
                                                                 seen.st_ctime_ns))
        return real_chmod(*args, **kwargs)
    monkeypatch.setattr(os, "chmod", chmod)
    SAME_SIZE_EDITS[edit](inst, page)
    if writes == [False]:
        pytest.skip("this file system's times did not show the rewrite")
    assert writes == [True]
    assert capsys.readouterr().out == ""
    assert page.read_bytes() == expected
    assert sorted(os.listdir(tmp_path)) == ["page.html", "reference.html"]
