// _quadrill_native_test: a test-only companion module. It exposes the
// native rounding and generator primitives of the Quadrill module, built
// from the same headers, so the test suite and the benchmark can check and
// time them without adding any name to the Quadrill namespace. It is not
// part of what ships.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "native/mt19937.h"
#include "round2.h"
#include "native/state_io.h"
#include "pyops.h"

namespace {

using qd::native::Mt19937;
using qd::Ref;

// A state as _random.Random.getstate() gives it: 624 words and the index.
int parse_state(PyObject* st, Mt19937* mt) {
    if (!PyTuple_Check(st) || PyTuple_GET_SIZE(st) != Mt19937::N + 1) {
        PyErr_SetString(PyExc_ValueError, "expected a tuple of 625 ints");
        return -1;
    }
    for (int i = 0; i <= Mt19937::N; ++i) {
        const unsigned long long w = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(st, i));
        if (w == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return -1;
        const unsigned long long top = i < Mt19937::N ? 0xffffffffull : Mt19937::N;
        if (w > top) {
            PyErr_SetString(PyExc_ValueError, "state item out of range");
            return -1;
        }
        if (i < Mt19937::N) mt->mt[i] = static_cast<std::uint32_t>(w);
        else mt->index = static_cast<int>(w);
    }
    return 0;
}

PyObject* build_state(const Mt19937& mt) {
    Ref st = Ref::steal(PyTuple_New(Mt19937::N + 1));
    if (!st) return nullptr;
    for (int i = 0; i <= Mt19937::N; ++i) {
        PyObject* w = i < Mt19937::N ? PyLong_FromUnsignedLong(mt.mt[i]) : PyLong_FromLong(mt.index);
        if (!w) return nullptr;
        PyTuple_SET_ITEM(st.get(), i, w);
    }
    return st.release();
}

// (list of `count` values draw() gives, state after them)
template <class Draw>
PyObject* draws_and_state(Mt19937& mt, Py_ssize_t count, Draw draw) {
    Ref list = Ref::steal(PyList_New(count < 0 ? 0 : count));
    if (!list) return nullptr;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* w = PyLong_FromUnsignedLong(draw());
        if (!w) return nullptr;
        PyList_SET_ITEM(list.get(), i, w);
    }
    Ref after = Ref::steal(build_state(mt));
    if (!after) return nullptr;
    return PyTuple_Pack(2, list.get(), after.get());
}

// round2(x: float) -> float
PyObject* py_round2(PyObject*, PyObject* arg) {
    const double x = PyFloat_AsDouble(arg);
    if (x == -1.0 && PyErr_Occurred()) return nullptr;
    return PyFloat_FromDouble(qd::round2(x));
}

// round2_buffer(doubles) -> bytes: round2 of every native double of a
// contiguous buffer (e.g. array('d')), as native doubles.
PyObject* py_round2_buffer(PyObject*, PyObject* arg) {
    Py_buffer view;
    if (PyObject_GetBuffer(arg, &view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) < 0) return nullptr;
    PyObject* out = nullptr;
    if (view.itemsize != sizeof(double) || !view.format || std::strcmp(view.format, "d") != 0) {
        PyErr_SetString(PyExc_TypeError, "expected a buffer of doubles");
    } else {
        const Py_ssize_t n = view.len / static_cast<Py_ssize_t>(sizeof(double));
        out = PyBytes_FromStringAndSize(nullptr, view.len);
        if (out) {
            const char* src = static_cast<const char*>(view.buf);
            char* dst = PyBytes_AS_STRING(out);
            for (Py_ssize_t i = 0; i < n; ++i) {
                double x;
                std::memcpy(&x, src + i * sizeof(double), sizeof x);
                x = qd::round2(x);
                std::memcpy(dst + i * sizeof(double), &x, sizeof x);
            }
        }
    }
    PyBuffer_Release(&view);
    return out;
}

// The arguments (state, n) of outputs and tops.
int state_and_count(PyObject* args, Mt19937* mt, Py_ssize_t* n) {
    PyObject* st;
    if (!PyArg_ParseTuple(args, "On", &st, n)) return -1;
    return parse_state(st, mt);
}

// outputs(state, n) -> (list of n 32-bit outputs, state after them)
PyObject* py_outputs(PyObject*, PyObject* args) {
    Mt19937 mt;
    Py_ssize_t n;
    if (state_and_count(args, &mt, &n) < 0) return nullptr;
    return draws_and_state(mt, n, [&] { return mt.next(); });
}

// below(state, n, count) -> (list of count Random._randbelow(n) draws, state)
PyObject* py_below(PyObject*, PyObject* args) {
    PyObject* st;
    unsigned long long bound;
    Py_ssize_t count;
    if (!PyArg_ParseTuple(args, "OKn", &st, &bound, &count)) return nullptr;
    if (bound == 0 || bound > 0xffffffffULL) {
        PyErr_SetString(PyExc_ValueError, "bound must be in 1..2**32-1");
        return nullptr;
    }
    Mt19937 mt;
    if (parse_state(st, &mt) < 0) return nullptr;
    const auto n = static_cast<std::uint32_t>(bound);
    return draws_and_state(mt, count, [&] { return mt.below(n); });
}

// outputs_between(start, end, limit) -> the number of outputs that take the
// generator from state `start` to state `end`, or -1 if not within `limit`.
PyObject* py_outputs_between(PyObject*, PyObject* args) {
    PyObject *a, *b;
    long long limit;
    if (!PyArg_ParseTuple(args, "OOL", &a, &b, &limit)) return nullptr;
    Mt19937 mt, end;
    if (parse_state(a, &mt) < 0 || parse_state(b, &end) < 0) return nullptr;
    long long count = 0;
    for (;;) {
        if (mt.index == end.index && std::memcmp(mt.mt, end.mt, sizeof mt.mt) == 0)
            return PyLong_FromLongLong(count);
        // Jump to the end index within the current block, else to the next block.
        if (mt.index < end.index) {
            count += end.index - mt.index;
            mt.index = end.index;
        } else {
            // To the end of the block, then the new block the next output
            // starts from (twist() leaves index 0, before that output).
            count += Mt19937::N - mt.index;
            mt.twist();
        }
        if (count > limit) return PyLong_FromLong(-1);
    }
}

// tops(state, n[, kernel]) -> (top bytes of the next n outputs, read from
// the keyed blocks the sessions draw from, state after them); with a kernel
// name ("avx2", "sse2", "c++"), every block keyed again by that routine.
// ValueError where this machine cannot run it.
PyObject* py_tops(PyObject*, PyObject* args) {
    PyObject* st;
    Py_ssize_t n;
    const char* kernel = nullptr;
    if (!PyArg_ParseTuple(args, "On|s", &st, &n, &kernel)) return nullptr;
    Mt19937 mt;
    if (parse_state(st, &mt) < 0) return nullptr;
    auto rekey = [&] { return !kernel || qd::native::key_block_with(kernel, mt.mt, mt.key); };
    mt.loaded_keyed();
    if (!rekey()) {
        PyErr_Format(PyExc_ValueError, "no block routine %s here", kernel);
        return nullptr;
    }
    return draws_and_state(mt, n, [&] {
        if (mt.index >= Mt19937::N) {
            mt.twist_keyed();
            rekey();
        }
        return mt.top_byte(mt.index++);
    });
}

// draw_floor(state, n) -> seconds taken to produce, temper and key the
// blocks that n outputs from `state` span, the way the sessions do: the
// least this machine's generator needs for the draws of a native run.
PyObject* py_draw_floor(PyObject*, PyObject* args) {
    PyObject* st;
    long long n;
    if (!PyArg_ParseTuple(args, "OL", &st, &n)) return nullptr;
    Mt19937 mt;
    if (parse_state(st, &mt) < 0) return nullptr;
    const long long blocks = (mt.index + n) / Mt19937::N;
    int sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    mt.loaded_keyed();
    for (long long b = 0; b < blocks; ++b) {
        mt.twist_keyed();
        sink ^= mt.key[b % Mt19937::N];
    }
    const auto t1 = std::chrono::steady_clock::now();
    volatile int keep = sink;  // the loop must not be optimised away
    (void)keep;
    return PyFloat_FromDouble(std::chrono::duration<double>(t1 - t0).count());
}

// layout_matches(generator, state) -> whether the generator's memory holds,
// in _random's layout, the state `state` shows (the native path's check).
PyObject* py_layout_matches(PyObject*, PyObject* args) {
    PyObject *inst, *st;
    if (!PyArg_ParseTuple(args, "OO", &inst, &st)) return nullptr;
    PyTypeObject* base = Py_TYPE(inst)->tp_base;
    if (!base) Py_RETURN_FALSE;
    return PyBool_FromLong(qd::native::layout_matches(inst, base, st));
}

// kernel() -> the block routines chosen for this machine ("avx2", "sse2").
PyObject* py_kernel(PyObject*, PyObject*) {
    return PyUnicode_FromString(qd::native::block_kernel_name());
}

// sessions() -> the compilation the cents sessions run ("bmi2", "baseline").
PyObject* py_sessions(PyObject*, PyObject*) {
    return PyUnicode_FromString(qd::native::bit_gather_is_fast() ? "bmi2" : "baseline");
}

PyMethodDef methods[] = {
    {"round2", py_round2, METH_O, "round(x, 2) as the native path computes it."},
    {"round2_buffer", py_round2_buffer, METH_O, "round2 over a buffer of doubles; bytes."},
    {"outputs", py_outputs, METH_VARARGS, "(state, n) -> (outputs, state after)."},
    {"below", py_below, METH_VARARGS, "(state, n, count) -> (draws, state after)."},
    {"outputs_between", py_outputs_between, METH_VARARGS,
     "(start, end, limit) -> outputs from start to end, or -1."},
    {"tops", py_tops, METH_VARARGS, "(state, n[, kernel]) -> (keyed top bytes, state after)."},
    {"draw_floor", py_draw_floor, METH_VARARGS, "(state, n) -> seconds to key n outputs."},
    {"layout_matches", py_layout_matches, METH_VARARGS, "(generator, state) -> bool."},
    {"kernel", py_kernel, METH_NOARGS, "The block routines in use."},
    {"sessions", py_sessions, METH_NOARGS, "The compilation the cents sessions run."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_quadrill_native_test", nullptr, -1, methods,
    nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__quadrill_native_test(void) { return PyModule_Create(&module_def); }
