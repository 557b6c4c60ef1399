// The first read of the settings file and its emptying (helpers.h,
// first_settings_read).
#include "helpers.h"

#include <string>

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "file_content.h"
#include "pyops.h"

namespace qd {
namespace live {

namespace {

// read_data_from_file(file_path), looked up now.
Ref read_data(Session& s, PyObject* file_path) {
    Ref fn = global(s.m, Name::read_data_from_file);
    if (!fn) return Ref();
    return call(fn.get(), file_path);
}

#ifdef _WIN32
// The file's content, read below the interpreter: neither the host nor the
// module namespace sees this look. -1 only when the path itself is bad.
int look_at(PyObject* path, Content& out) {
    out = Content();
    PyObject* decoded = nullptr;
    if (!PyUnicode_FSDecoder(path, &decoded)) return -1;
    Ref text = Ref::steal(decoded);
    wchar_t* wide = PyUnicode_AsWideCharString(text.get(), nullptr);
    if (!wide) return -1;
    Py_BEGIN_ALLOW_THREADS
    out = read_content(wide);
    Py_END_ALLOW_THREADS
    PyMem_Free(wide);
    return 0;
}

// The first read, and the emptying right after it, so the same settings
// never start a second session. The file is emptied only while it still
// holds what it held around read_data_from_file's read: if the host wrote
// it meanwhile, it is read again, so its new settings are the ones played
// and nothing it wrote is wiped. Here a write that lands between the last
// look and open(file_path, "w") (microseconds; `open` is looked up before
// the look) is still lost.
Ref read_settings(Session& s, PyObject* file_path) {
    for (;;) {
        Content before, after;
        if (look_at(file_path, before) < 0) return Ref();
        Ref data = read_data(s, file_path);
        if (!data) return Ref();
        Ref open_fn = builtin(s.m, Name::builtin_open);
        Ref mode = from_str("w");
        if (!open_fn || !mode || look_at(file_path, after) < 0) return Ref();
        if (after == before) {
            // An empty file needs no emptying, and opening it for writing
            // could wipe the write of a host that has just truncated it.
            if (before.readable && before.bytes.empty()) return data;
            // open(file_path, "w") closed at once: the file is left empty.
            Ref f = call(open_fn.get(), file_path, mode.get());
            if (!f || !call_method(s.m, f.get(), Name::close)) return Ref();
            return data;
        }
        if (check_signals() < 0) return Ref();
    }
}
#else
// 0 for no error, else -1 with the OSError of errno `err` naming `shown` set.
int raise_if(int err, PyObject* shown) {
    if (err == 0) return 0;
    errno = err;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, shown);
    return -1;
}

// The settings file held open through one hand-off: looked at, and
// emptied, through this one descriptor, below the interpreter (neither the
// host nor the module namespace sees it).
class HeldFile {
public:
    HeldFile() = default;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    // 0, or the errno of the open.
    int open(const char* path) {
        int err = 0;
        Py_BEGIN_ALLOW_THREADS
        fd_ = ::open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        err = fd_ < 0 ? errno : 0;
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
        while ((n = pread(fd_, buf, sizeof buf, at)) > 0) {
            out.bytes.append(buf, static_cast<std::size_t>(n));
            at += n;
        }
        out.readable = n == 0;
        struct stat mine, now;
        named = fstat(fd_, &mine) == 0 && stat(path, &now) == 0 && mine.st_dev == now.st_dev &&
                mine.st_ino == now.st_ino;
        Py_END_ALLOW_THREADS
        return named;
    }

    // Empties the file: 0, or -1 with an OSError naming `shown` set.
    int empty(PyObject* shown) {
        int err = 0;
        Py_BEGIN_ALLOW_THREADS
        err = ftruncate(fd_, 0) == 0 ? 0 : errno;
        Py_END_ALLOW_THREADS
        return raise_if(err, shown);
    }

private:
    int fd_ = -1;
};

// The first read, and the emptying right after it, so the same settings
// never start a second session. The file is opened first, and emptied
// through that descriptor only if the path still names that file and it
// still holds what it held before read_data_from_file's read: if the host
// wrote meanwhile, it is read again, so its new settings are the ones
// played and nothing it wrote is wiped. A new version that the host renames
// into place at any moment is never touched (the emptying reaches the old
// file only); a host that rewrites the file in place can still lose a
// write that lands between the last look and the truncation (microseconds).
Ref read_settings(Session& s, PyObject* file_path) {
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
        if (raise_if(open_err, file_path) < 0) return Ref();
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
#endif

}  // namespace

Ref first_settings_read(Session& s, PyObject* file_path) { return read_settings(s, file_path); }

}  // namespace live
}  // namespace qd
