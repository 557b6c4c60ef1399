"""Work for the tool's worker pool in tests/tool/test_processes.py, in a
module of its own: a worker spawned on Windows imports the work's module,
and this one needs nothing but itself."""


def fails_on_three(chunk):
    if 3 in chunk:
        raise ValueError("three")
    return chunk
