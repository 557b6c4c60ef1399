// The settings hand-off on POSIX systems (handoff.h): the file is held open
// through one descriptor, looked at and emptied through it, below the
// interpreter.
#ifndef _WIN32

#include "handoff.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fd.h"
#include "content.h"
#include "live/helpers.h"

namespace qd {
namespace live {

namespace {

// The settings file held open through one hand-off: looked at, and
// emptied, through this one descriptor, below the interpreter (neither the
// host nor the module namespace sees it).
class HeldFile {
public:
    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // 0, or the errno of the open.
    int open(const char* path) {
        int err = 0;
        Py_BEGIN_ALLOW_THREADS
        fd_.reset(::open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        err = fd_.valid() ? 0 : errno;
        Py_END_ALLOW_THREADS
        return err;
    }

    // Its content now into `out`; true when `path` still names this very
    // file.
    bool look(const char* path, Content& out) const {
        out = Content();
        bool named = false;
        Py_BEGIN_ALLOW_THREADS
        char buf[4096];
        off_t at = 0;
        ssize_t n;
        while ((n = pread(fd_.get(), buf, sizeof buf, at)) > 0) {
            out.bytes.append(buf, static_cast<std::size_t>(n));
            at += n;
        }
        out.readable = n == 0;
        struct stat mine, now;
        named = fstat(fd_.get(), &mine) == 0 && stat(path, &now) == 0 &&
                mine.st_dev == now.st_dev && mine.st_ino == now.st_ino;
        Py_END_ALLOW_THREADS
        return named;
    }

    // Empties the file: 0, or -1 with an OSError naming `shown` set.
    int empty(PyObject* shown) {
        int err = 0;
        Py_BEGIN_ALLOW_THREADS
        err = ftruncate(fd_.get(), 0) == 0 ? 0 : errno;
        Py_END_ALLOW_THREADS
        return err == 0 ? 0 : py::raise_errno(err, shown);
    }

private:
    py::Fd fd_;
};

}  // namespace

// The first read, and the emptying right after it, so the same settings
// never start a second session. The file is opened first, and emptied
// through that descriptor only if the path still names that file and it
// still holds what it held before read_data_from_file's read: if the host
// wrote meanwhile, it is read again, so its new settings are the ones
// played and nothing it wrote is wiped. A new version that the host renames
// into place at any moment is never touched (the emptying reaches the old
// file only); a host that rewrites the file in place can still lose a
// write that lands between the last look and the truncation (microseconds).
Ref first_settings_read(Session& s, PyObject* file_path) {
    PyObject* encoded = nullptr;
    if (!PyUnicode_FSConverter(file_path, &encoded)) return Ref();
    Ref name = Ref::steal(encoded);
    const char* path = PyBytes_AS_STRING(name.get());
    for (;;) {
        HeldFile held;
        const int open_err = held.open(path);
        Content before, after;
        const bool named_before = !open_err && held.look(path, before);
        // read_data_from_file reports a missing or unreadable file itself.
        Ref data = read_data(s, file_path);
        if (!data) return Ref();
        if (open_err == ENOENT) {  // created meanwhile: take it from the start
            if (check_signals() < 0) return Ref();
            continue;
        }
        if (open_err != 0) {
            py::raise_errno(open_err, file_path);
            return Ref();
        }
        const bool named_after = held.look(path, after);
        if (named_before && named_after && after == before) {
            // An empty file needs no emptying, and truncating it could wipe
            // the write of a host that has just truncated it to write anew.
            if (before.bytes.empty()) return data;
            if (held.empty(file_path) < 0) return Ref();
            return data;
        }
        if (check_signals() < 0) return Ref();
    }
}

}  // namespace live
}  // namespace qd

#endif  // !_WIN32
