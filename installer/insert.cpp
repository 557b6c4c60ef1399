// Line-anchored insertion: add_code_after_line and its two- and three-line
// variants. They report every ordinary failure on standard output and return
// normally; the host's page is only rewritten once the insertion was made.
#include "functions.h"
#include "rewrite.h"

namespace inst {

namespace {

// How many of the lines after the matching one the inserted code follows.
enum class After { same_line, one_line, three_lines };

int append(PyObject* list, PyObject* item) { return PyList_Append(list, item); }

// The variant's insertion at lines[i], which was just appended to new_lines.
// Advances i past the lines it copies itself.
int insert_at(After after, PyObject* lines, Py_ssize_t& i, PyObject* line, PyObject* new_lines,
              PyObject* code) {
    switch (after) {
    case After::same_line: {
        // The code continues the anchor's own line: drop its line break.
        Ref nl = str("\n");
        if (!nl) return -1;
        Ref ends = call_attr(line, "endswith", nl.get());
        if (!ends) return -1;
        int yes = PyObject_IsTrue(ends.get());
        if (yes < 0) return -1;
        if (yes) {
            Ref stripped = call_attr(line, "rstrip", nl.get());
            if (!stripped) return -1;
            Py_ssize_t last = PyList_GET_SIZE(new_lines) - 1;
            if (PyList_SetItem(new_lines, last, stripped.release()) < 0) return -1;
        }
        break;
    }
    case After::one_line:
        if (i + 1 < PyList_GET_SIZE(lines)) {
            Ref next = Ref::borrow(PyList_GetItem(lines, i + 1));
            if (!next || append(new_lines, next.get()) < 0) return -1;
            i += 1;
        }
        break;
    case After::three_lines:
        // Only the first of the three is known to exist; a missing second or
        // third raises IndexError, and the file is then left alone.
        if (i + 1 < PyList_GET_SIZE(lines)) {
            for (Py_ssize_t k = 1; k <= 3; ++k) {
                Ref next = Ref::borrow(PyList_GetItem(lines, i + k));
                if (!next || append(new_lines, next.get()) < 0) return -1;
            }
            i += 3;
        }
        break;
    }
    return append(new_lines, code);
}

// The variant's insertion after the first line that holds the target.
class Insertion final : public Edit {
public:
    Insertion(After after, PyObject* code, PyObject* target)
        : after_(after), code_(code), target_(target) {}

    int apply(PyObject* lines, Ref& new_lines) override {
        new_lines = Ref::steal(PyList_New(0));
        if (!new_lines) return -1;
        bool found = false;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines); ++i) {
            if (poll_signals(i) < 0) return -1;
            Ref line = Ref::borrow(PyList_GET_ITEM(lines, i));
            if (append(new_lines.get(), line.get()) < 0) return -1;
            if (found) continue;
            int match = PySequence_Contains(line.get(), target_);
            if (match < 0) return -1;
            if (match) {
                if (insert_at(after_, lines, i, line.get(), new_lines.get(), code_) < 0) return -1;
                found = true;
            }
        }
        return found ? 1 : 0;
    }

    PyObject* added() const override { return code_; }

private:
    After after_;
    PyObject* code_;
    PyObject* target_;
};

int insert_work(PyObject* module, After after, PyObject* file_path, PyObject* code,
                PyObject* target) {
    Insertion insertion(after, code, target);
    int written = rewrite_file(module, file_path, insertion);
    if (written != 0) return written < 0 ? -1 : 0;
    Ref empty = str("");
    if (!empty) return -1;
    Ref shown = Ref::steal(PyObject_Format(target, empty.get()));
    if (!shown) return -1;
    Ref msg = Ref::steal(
        PyUnicode_FromFormat("Target line '%U' not found in file. Code not added.", shown.get()));
    if (!msg) return -1;
    return print_text(msg.get());
}

// "An error occurred: " and the error's own text.
Ref error_message(PyObject* error) {
    Ref empty = str("");
    if (!empty) return Ref();
    Ref text = Ref::steal(PyObject_Format(error, empty.get()));
    if (!text) return Ref();
    return Ref::steal(PyUnicode_FromFormat("An error occurred: %U", text.get()));
}

// Prints the ordinary error that stopped the work; anything else (an
// interrupt, an exit request) keeps propagating.
int report_error() {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return -1;
    PyObject* raised = PyErr_GetRaisedException();
    Ref error = Ref::steal(raised);
    Ref msg = error_message(error.get());
    if (msg && print_text(msg.get()) == 0) return 0;
    // Failing while reporting: like an error raised in an except block, it
    // carries the one being handled as its context.
    PyObject* second = PyErr_GetRaisedException();
    PyException_SetContext(second, error.release());
    PyErr_SetRaisedException(second);
    return -1;
}

PyObject* insert_entry(const py::Signature<3>& sig, After after, PyObject* module,
                       PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto a = py::bind(sig, args, nargs, kwnames);
    if (!a) return nullptr;
    if (insert_work(module, after, a[0], a[1], a[2]) < 0 && report_error() < 0) return nullptr;
    Py_RETURN_NONE;
}

}  // namespace

PyObject* add_code_after_line(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
    return insert_entry(signature::add_code_after_line, After::same_line, module, args, nargs,
                        kwnames);
}

PyObject* add_code_after_two_lines(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
    return insert_entry(signature::add_code_after_two_lines, After::one_line, module, args, nargs,
                        kwnames);
}

PyObject* add_code_after_three_lines(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
    return insert_entry(signature::add_code_after_three_lines, After::three_lines, module, args,
                        nargs, kwnames);
}

}  // namespace inst
