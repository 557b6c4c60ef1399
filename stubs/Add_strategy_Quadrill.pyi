# Types of the installer module Add_strategy_Quadrill, a C extension. Importing
# it registers the strategy in the host's page. Every function binds its
# arguments like a Python function without defaults and returns None; the
# insertion functions report their failures on standard output instead of
# raising, the block-removal functions raise.
import os as os
import sys as sys
from collections.abc import Iterable

# The option inserted after the Stellwood option, on a line of its own.
code1: str
# The folder of the host's page: sys._MEIPASS in a frozen bundle, else the
# module's own folder; the page and script files in it.
base_path: str
file_path_html: str
file_path_js: str

def add_code_after_line(
    file_path: str | os.PathLike[str], code_to_add: str, target_line: str
) -> None: ...
def add_code_after_two_lines(
    file_path: str | os.PathLike[str], code_to_add: str, target_line: str
) -> None: ...
def add_code_after_three_lines(
    file_path: str | os.PathLike[str], code_to_add: str, target_line: str
) -> None: ...
def delete_blocks_from_html_file(
    file_path: str | os.PathLike[str], start_markers: Iterable[str]
) -> None: ...
def delete_blocks_from_js_file(
    file_path: str | os.PathLike[str], start_markers: Iterable[str]
) -> None: ...
