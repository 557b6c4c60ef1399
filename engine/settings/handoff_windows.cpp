// The settings hand-off on Windows (handoff.h), as on POSIX: the file is held
// open through one handle (content.h, HeldFile), looked at and emptied
// through it, below the interpreter.
#ifdef _WIN32

#include "handoff.h"

#include <windows.h>

#include <memory>

#include "content.h"
#include "live/helpers.h"

namespace qd {
namespace live {

namespace {

struct FreeWide {
    void operator()(wchar_t* p) const { PyMem_Free(p); }
};
using WidePath = std::unique_ptr<wchar_t, FreeWide>;

// The path as the wide calls take it; null with an exception set.
WidePath wide_path(PyObject* file_path) {
    PyObject* decoded = nullptr;
    if (!PyUnicode_FSDecoder(file_path, &decoded)) return WidePath();
    Ref text = Ref::steal(decoded);
    return WidePath(PyUnicode_AsWideCharString(text.get(), nullptr));
}

int raise_windows(unsigned long err, PyObject* shown) {
    PyErr_SetExcFromWindowsErrWithFilenameObject(PyExc_OSError, static_cast<int>(err), shown);
    return -1;
}

}  // namespace

// The first read, and the emptying right after it, so the same settings
// never start a second session. The file is opened and looked at first,
// and emptied through a handle only if that handle holds the same file,
// the path still names it and it still holds what it held before
// read_data_from_file's read: if the host wrote meanwhile, it is read again,
// so its new settings are the ones played and nothing it wrote is wiped. A
// new version that the host renames into place is never touched (the
// emptying reaches the old file only); the file is not held during the read
// (Windows refuses a rename over an open file). A host that rewrites the
// file in place can still lose a write that lands between the last look
// and the truncation (microseconds).
Ref first_settings_read(Session& s, PyObject* file_path) {
    WidePath path = wide_path(file_path);
    if (!path) return Ref();
    for (;;) {
        HeldFile first, held;
        Content before, after;
        unsigned long open_err;
        bool named_before, named_after;
        Py_BEGIN_ALLOW_THREADS
        open_err = first.open(path.get());
        named_before = !open_err && first.look(path.get(), before);
        first.close();
        Py_END_ALLOW_THREADS
        // read_data_from_file reports a missing or unreadable file itself.
        Ref data = read_data(s, file_path);
        if (!data) return Ref();
        if (open_err == ERROR_FILE_NOT_FOUND) {  // created meanwhile: from the start
            if (check_signals() < 0) return Ref();
            continue;
        }
        if (open_err != 0) {
            raise_windows(open_err, file_path);
            return Ref();
        }
        Py_BEGIN_ALLOW_THREADS
        named_after =
            held.open(path.get()) == 0 && held.same_file(first) && held.look(path.get(), after);
        Py_END_ALLOW_THREADS
        if (named_before && named_after && after == before) {
            // An empty file needs no emptying, and truncating it could wipe
            // the write of a host that has just truncated it to write anew.
            if (before.bytes.empty()) return data;
            unsigned long err;
            Py_BEGIN_ALLOW_THREADS
            err = held.empty();
            Py_END_ALLOW_THREADS
            if (err != 0 && raise_windows(err, file_path) < 0) return Ref();
            return data;
        }
        if (check_signals() < 0) return Ref();
    }
}

}  // namespace live
}  // namespace qd

#endif  // _WIN32
