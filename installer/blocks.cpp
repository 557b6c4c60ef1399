// Marked-block removal from the host's page and script files. A block starts
// at any line holding one of the caller's markers and runs until the opening
// and closing texts counted from that line balance again. Errors propagate.
#include "functions.h"
#include "rewrite.h"

namespace inst {

namespace {

struct Counted {
    const char* opening;
    const char* closing;
};

// line.count(text): non-overlapping, left to right, case-sensitive.
int count_in(PyObject* line, PyObject* text, Py_ssize_t& out) {
    if (PyUnicode_CheckExact(line)) {
        out = PyUnicode_Count(line, text, 0, PY_SSIZE_T_MAX);
        return out < 0 ? -1 : 0;
    }
    Ref n = call_attr(line, "count", text);
    if (!n) return -1;
    out = PyNumber_AsSsize_t(n.get(), PyExc_OverflowError);
    return (out == -1 && PyErr_Occurred()) ? -1 : 0;
}

// 1 when any of the markers occurs in the line (tried in their order, the
// first hit ends the test), 0 when none does, -1 on error. The markers are
// iterated afresh for every line.
int starts_block(PyObject* line, PyObject* markers) {
    Ref it = Ref::steal(PyObject_GetIter(markers));
    if (!it) return -1;
    for (;;) {
        Ref marker = py::next(it.get());
        if (!marker) return PyErr_Occurred() ? -1 : 0;
        int hit = PySequence_Contains(line, marker.get());
        if (hit != 0) return hit;
    }
}

// Drops every line of every block; the file is rewritten even when no line
// went.
class Removal final : public Edit {
public:
    Removal(PyObject* markers, PyObject* opening, PyObject* closing)
        : markers_(markers), opening_(opening), closing_(closing) {}

    int apply(PyObject* lines, Ref& new_lines) override {
        new_lines = Ref::steal(PyList_New(0));
        if (!new_lines) return -1;
        bool in_block = false;
        // Bounded by the length of the file, so it cannot overflow.
        Py_ssize_t open_count = 0;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines); ++i) {
            if (poll_signals(i) < 0) return -1;
            Ref line = Ref::borrow(PyList_GET_ITEM(lines, i));
            int starts = starts_block(line.get(), markers_);
            if (starts < 0) return -1;
            if (starts) {
                // A marker inside an open block starts counting over.
                in_block = true;
                open_count = 0;
            }
            if (in_block) {
                Py_ssize_t up = 0, down = 0;
                if (count_in(line.get(), opening_, up) < 0) return -1;
                if (count_in(line.get(), closing_, down) < 0) return -1;
                open_count += up - down;
                if (open_count <= 0) in_block = false;
                continue;  // every line of a block is dropped, its last one too
            }
            if (PyList_Append(new_lines.get(), line.get()) < 0) return -1;
        }
        return 1;
    }

private:
    PyObject* markers_;
    PyObject* opening_;
    PyObject* closing_;
};

PyObject* delete_blocks(const py::Signature<2>& sig, Counted counted, PyObject* module,
                        PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto a = py::bind(sig, args, nargs, kwnames);
    if (!a) return nullptr;
    Ref opening = str(counted.opening);
    if (!opening) return nullptr;
    Ref closing = str(counted.closing);
    if (!closing) return nullptr;
    Removal removal(a[1], opening.get(), closing.get());
    if (rewrite_file(module, a[0], removal) < 0) return nullptr;
    Py_RETURN_NONE;
}

}  // namespace

PyObject* delete_blocks_from_html_file(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
    return delete_blocks(signature::delete_blocks_from_html_file, {"<div", "</div>"}, module, args,
                         nargs, kwnames);
}

PyObject* delete_blocks_from_js_file(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
    return delete_blocks(signature::delete_blocks_from_js_file, {"{", "}"}, module, args, nargs,
                         kwnames);
}

}  // namespace inst
