"""The module against a plain Python model of the same functions, on random
files: same file content, same printed lines."""
import contextlib
import io
import os
import tempfile

from hypothesis import given, settings, strategies as st

from installer_support import inst  # noqa: F401  (inst is a fixture)


def model_insert(after, file_path, code_to_add, target_line):
    try:
        with open(file_path, "r") as file:
            lines = file.readlines()
        new_lines = []
        found = False
        i = 0
        while i < len(lines):
            line = lines[i]
            new_lines.append(line)
            if not found and target_line in line:
                if after == 0:
                    if line.endswith("\n"):
                        new_lines[-1] = line.rstrip("\n")
                elif i + 1 < len(lines):
                    for k in range(1, after + 1):
                        new_lines.append(lines[i + k])
                    i += after
                new_lines.append(code_to_add)
                found = True
            i += 1
        if not found:
            print(f"Target line '{target_line}' not found in file. Code not added.")
            return
        with open(file_path, "w") as file:
            file.writelines(new_lines)
    except Exception as e:
        print(f"An error occurred: {e}")


def model_delete(up, down, file_path, start_markers):
    with open(file_path, "r") as file:
        lines = file.readlines()
    new_lines = []
    in_block = False
    count = 0
    for line in lines:
        if any(marker in line for marker in start_markers):
            in_block = True
            count = 0
        if in_block:
            count += line.count(up) - line.count(down)
            if count <= 0:
                in_block = False
            continue
        new_lines.append(line)
    with open(file_path, "w") as file:
        file.writelines(new_lines)


WORDS = ["T", "a", "m", " ", "<div", "</div>", "<div>", "{", "}", "\t"]
ENDS = ["\n", "\r\n", "\r"]
line = st.tuples(st.lists(st.sampled_from(WORDS), max_size=4).map("".join),
                 st.sampled_from(ENDS)).map("".join)
content = st.tuples(st.lists(line, max_size=8),
                    st.lists(st.sampled_from(WORDS), max_size=3).map("".join)
                    ).map(lambda t: "".join(t[0]) + t[1])
target = st.lists(st.sampled_from(["T", "a", " ", "m", "\n"]), min_size=0, max_size=2).map(
    "".join)
markers = st.lists(st.sampled_from(["m", "a", "T", "", "<div", "zz"]), max_size=3)


def both(text, call_module, call_model):
    """Runs both on copies of the same file; returns (file bytes, printed text) pairs."""
    with tempfile.TemporaryDirectory() as folder:
        results = []
        for name, call in (("mine", call_module), ("model", call_model)):
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(text.encode())
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                call(path)
            with open(path, "rb") as f:
                results.append((f.read(), out.getvalue().replace(path, "<file>")))
        return results


@settings(max_examples=150, deadline=None)
@given(text=content, target_line=target, code=st.sampled_from(["X", "\nX\n", "X\n", ""]),
       after=st.sampled_from([0, 1, 3]))
def test_insertion_matches_the_model(inst, text, target_line, code, after):
    func = {0: inst.add_code_after_line, 1: inst.add_code_after_two_lines,
            3: inst.add_code_after_three_lines}[after]
    mine, model = both(text, lambda p: func(p, code, target_line),
                       lambda p: model_insert(after, p, code, target_line))
    assert mine == model


@settings(max_examples=150, deadline=None)
@given(text=content, start_markers=markers, js=st.booleans())
def test_block_removal_matches_the_model(inst, text, start_markers, js):
    func = inst.delete_blocks_from_js_file if js else inst.delete_blocks_from_html_file
    up, down = ("{", "}") if js else ("<div", "</div>")
    mine, model = both(text, lambda p: func(p, start_markers),
                       lambda p: model_delete(up, down, p, start_markers))
    assert mine == model
