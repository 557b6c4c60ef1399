"""Registration at import: each case runs in a fresh interpreter against a
temporary bundle folder."""
import os
import shutil

import pytest

from installer_support import ANCHOR, CODE1, FUNCTIONS, OPTION, extension_file, run_python, \
    temp_files

PAGE = (
    "<html>\n"
    "<body>\n"
    '    <select id="strategy">\n'
    "        " + ANCHOR + "\n"
    '        <option value="Other">Other</option>\n'
    "    </select>\n"
    "</body>\n"
    "</html>\n"
)
NOT_FOUND = f"Target line '{ANCHOR}' not found in file. Code not added.\n"

# Imports the module from the bundle folder given as sys._MEIPASS.
FROZEN_DRIVER = """
    import sys
    sys._MEIPASS = {bundle!r}
    import Add_strategy_Quadrill as m
    print("base_path", m.base_path)
"""


def page_bytes(text):
    """The page as the module writes it: native line ends, default encoding."""
    return text.replace("\n", os.linesep).encode()


def import_frozen(bundle):
    return run_python(FROZEN_DRIVER.format(bundle=str(bundle)), cwd=bundle)


def printed(result):
    """stdout without the driver's own base_path line."""
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines(keepends=True)
    assert lines[-1].startswith("base_path ")
    return "".join(lines[:-1])


def test_frozen_bundle_page_gets_the_option_after_the_anchor(tmp_path):
    (tmp_path / "index.html").write_bytes(PAGE.encode())
    result = import_frozen(tmp_path)
    assert printed(result) == ""
    expected = PAGE.replace(ANCHOR + "\n", ANCHOR + CODE1)
    assert (tmp_path / "index.html").read_bytes() == page_bytes(expected)
    lines = (tmp_path / "index.html").read_text().splitlines()
    assert lines[3] == "        " + ANCHOR
    assert lines[4] == " " * 44 + OPTION
    assert temp_files(tmp_path) == []


def test_attributes_are_bound_in_order_with_their_values(tmp_path):
    result = run_python(f"""
        import sys
        sys._MEIPASS = {str(tmp_path)!r}
        import os, Add_strategy_Quadrill as m
        names = [n for n in vars(m) if not (n.startswith("__") and n.endswith("__"))]
        print(names)
        assert m.os is os and m.sys is sys
        assert m.code1 == {CODE1!r}
        assert m.base_path == sys._MEIPASS
        assert m.file_path_html == os.path.join(sys._MEIPASS, "index.html")
        assert m.file_path_js == os.path.join(sys._MEIPASS, "scripts.js")
    """, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    names = eval(result.stdout.splitlines()[-1])
    assert names == ["os", "sys"] + FUNCTIONS + ["code1", "base_path", "file_path_html",
                                                 "file_path_js"]


@pytest.mark.parametrize("pythonpath_is_relative", [False, True])
def test_without_a_bundle_the_page_is_next_to_the_module(tmp_path, pythonpath_is_relative):
    folder = tmp_path / "app"
    folder.mkdir()
    shutil.copy(extension_file(), folder)
    (folder / "index.html").write_bytes(PAGE.encode())
    # With a relative search path the module's file name is relative too;
    # base_path must still be the absolute folder.
    cwd = folder if pythonpath_is_relative else tmp_path
    pythonpath = "." if pythonpath_is_relative else folder
    result = run_python("""
        import sys
        assert not hasattr(sys, "_MEIPASS")
        import Add_strategy_Quadrill as m
        print("base_path", m.base_path)
    """, cwd=cwd, pythonpath=pythonpath)
    assert printed(result) == ""
    assert result.stdout.splitlines()[-1] == f"base_path {folder}"
    assert (folder / "index.html").read_text().count(OPTION) == 1


def test_module_loaded_without_a_file_attribute_uses_its_recorded_origin(tmp_path):
    # A loader that records only the origin (no __file__) still finds the folder.
    folder = tmp_path / "app"
    folder.mkdir()
    copied = shutil.copy(extension_file(), folder)
    (folder / "index.html").write_bytes(PAGE.encode())
    result = run_python(f"""
        import importlib.machinery, importlib.util
        path = {str(copied)!r}
        loader = importlib.machinery.ExtensionFileLoader("Add_strategy_Quadrill", path)
        found = importlib.util.spec_from_loader("Add_strategy_Quadrill", loader, origin=path)
        m = importlib.util.module_from_spec(found)
        assert getattr(m, "__file__", None) is None
        loader.exec_module(m)
        print("base_path", m.base_path)
    """, cwd=tmp_path, pythonpath=tmp_path)
    assert printed(result) == ""
    assert result.stdout.splitlines()[-1] == f"base_path {folder}"
    assert (folder / "index.html").read_text().count(OPTION) == 1


@pytest.mark.parametrize("page, expected", [
    pytest.param("<select>\n  " + ANCHOR.rstrip() + "\n</select>\n", None,
                 id="anchor-without-trailing-space"),
    pytest.param("\t\t" + ANCHOR + "<!-- default -->\n<next>\n",
                 "\t\t" + ANCHOR + "<!-- default -->" + CODE1 + "<next>\n",
                 id="anchor-inside-a-longer-line"),
    pytest.param(ANCHOR + "\nmiddle\n" + ANCHOR + "\nend\n",
                 ANCHOR + CODE1 + "middle\n" + ANCHOR + "\nend\n", id="two-anchors"),
    pytest.param("", None, id="empty-file"),
    pytest.param("top\n" + ANCHOR, "top\n" + ANCHOR + CODE1, id="anchor-on-last-line"),
])
def test_anchor_variants(tmp_path, page, expected):
    (tmp_path / "index.html").write_bytes(page.encode())
    result = import_frozen(tmp_path)
    if expected is None:
        assert printed(result) == NOT_FOUND
        assert (tmp_path / "index.html").read_bytes() == page.encode()
    else:
        assert printed(result) == ""
        assert (tmp_path / "index.html").read_bytes() == page_bytes(expected)


@pytest.mark.parametrize("line_end", ["\r\n", "\r"], ids=["crlf", "lone-cr"])
def test_foreign_line_ends_are_written_back_native(tmp_path, line_end):
    (tmp_path / "index.html").write_bytes(PAGE.replace("\n", line_end).encode())
    assert printed(import_frozen(tmp_path)) == ""
    expected = PAGE.replace(ANCHOR + "\n", ANCHOR + CODE1)
    assert (tmp_path / "index.html").read_bytes() == page_bytes(expected)


def test_each_import_in_a_new_process_adds_one_more_option(tmp_path):
    (tmp_path / "index.html").write_bytes(PAGE.encode())
    for _ in range(2):
        assert printed(import_frozen(tmp_path)) == ""
    expected = PAGE.replace(ANCHOR + "\n", ANCHOR + CODE1 + " " * 44 + OPTION + "\n")
    assert (tmp_path / "index.html").read_bytes() == page_bytes(expected)


def test_second_import_in_the_same_process_does_not_register_again(tmp_path):
    (tmp_path / "index.html").write_bytes(PAGE.encode())
    result = run_python(f"""
        import sys, importlib
        sys._MEIPASS = {str(tmp_path)!r}
        import Add_strategy_Quadrill
        importlib.import_module("Add_strategy_Quadrill")
        import Add_strategy_Quadrill
        print("base_path", Add_strategy_Quadrill.base_path)
    """, cwd=tmp_path)
    assert printed(result) == ""
    assert (tmp_path / "index.html").read_text().count(OPTION) == 1


def test_missing_page_is_reported_and_the_import_succeeds(tmp_path):
    result = import_frozen(tmp_path)
    page = os.path.join(str(tmp_path), "index.html")
    assert printed(result) == (
        f"An error occurred: [Errno 2] No such file or directory: {page!r}\n")
    assert not (tmp_path / "index.html").exists()
    assert list(tmp_path.iterdir()) == []


def test_interrupt_during_registration_fails_the_import(tmp_path):
    (tmp_path / "index.html").write_bytes(PAGE.encode())
    result = run_python(f"""
        import builtins, sys
        sys._MEIPASS = {str(tmp_path)!r}
        def interrupted(*args, **kwargs):
            raise KeyboardInterrupt
        builtins.open = interrupted
        try:
            import Add_strategy_Quadrill
        except KeyboardInterrupt:
            print("interrupted")
    """, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "interrupted\n"
    assert (tmp_path / "index.html").read_bytes() == PAGE.encode()


ASCII_ONLY = {"LC_ALL": "C", "LANG": "C", "PYTHONUTF8": "0", "PYTHONCOERCECLOCALE": "0"}


def test_default_encoding_is_used_both_ways(tmp_path):
    # Under an ASCII default the registration (ASCII text) goes through; a
    # later insertion of "ß" cannot be written: reported, the page keeps what
    # it had, no temporary file is left. A UTF-8 page is edited byte for byte.
    (tmp_path / "index.html").write_bytes(PAGE.replace("\n", "\r\n").encode())
    (tmp_path / "utf8.html").write_bytes(("é\n" + ANCHOR + "\n").encode())
    result = run_python(f"""
        import locale, sys
        print(locale.getpreferredencoding(False))
        sys._MEIPASS = {str(tmp_path)!r}
        import Add_strategy_Quadrill as m
        m.add_code_after_line(m.file_path_html, "\\nWei\\xdf\\n", "Stellwood")
        m.add_code_after_line("utf8.html", "x", "Stellwood")
    """, cwd=tmp_path, env=ASCII_ONLY)
    assert result.returncode == 0, result.stderr
    encoding = result.stdout.splitlines()[0]
    if encoding.lower() not in ("ascii", "ansi_x3.4-1968"):
        pytest.skip(f"the C locale gives {encoding} here")
    unencodable, = result.stdout.splitlines()[1:]
    assert unencodable.startswith("An error occurred: 'ascii' codec can't encode character")
    expected = PAGE.replace(ANCHOR + "\n", ANCHOR + CODE1)
    assert (tmp_path / "index.html").read_bytes() == page_bytes(expected)
    assert (tmp_path / "utf8.html").read_bytes() == ("é\n" + ANCHOR + "x").encode()
    assert temp_files(tmp_path) == []
