"""Whether a failed write says that the reader of an output has gone (`| head`)."""

import errno
import sys


def reader_gone(exc, stream=None):
    """True when the OSError `exc` is a write to `stream` (standard output
    by default) whose reader has closed the pipe. POSIX says so with EPIPE
    (BrokenPipeError). On Windows the C runtime says EINVAL: a write of
    nothing through the stream's own handle tells that pipe (the system
    answers ERROR_NO_DATA, which the interpreter raises as BrokenPipeError)
    from any other EINVAL."""
    if isinstance(exc, BrokenPipeError):
        return True
    if sys.platform != "win32" or exc.errno != errno.EINVAL or exc.filename is not None:
        return False
    import _winapi
    import msvcrt
    try:
        _winapi.WriteFile(msvcrt.get_osfhandle((stream or sys.stdout).fileno()), b"")
    except BrokenPipeError:
        return True
    except (OSError, ValueError, AttributeError):
        pass
    return False
