// The settings hand-off on Windows (handoff.h): the file is looked at below
// the interpreter through a wide path (content_windows.cpp), and emptied
// through the interpreter's open().
#ifdef _WIN32

#include "handoff.h"

#include "content.h"
#include "live/helpers.h"

namespace qd {
namespace live {

namespace {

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

}  // namespace

// The first read, and the emptying right after it, so the same settings
// never start a second session. The file is emptied only while it still
// holds what it held around read_data_from_file's read: if the host wrote
// it meanwhile, it is read again, so its new settings are the ones played
// and nothing it wrote is wiped. Here a write that lands between the last
// look and open(file_path, "w") (microseconds; `open` is looked up before
// the look) is still lost.
Ref first_settings_read(Session& s, PyObject* file_path) {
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

}  // namespace live
}  // namespace qd

#endif  // _WIN32
