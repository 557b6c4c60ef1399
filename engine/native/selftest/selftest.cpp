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

#include "common/args.h"
#include "common/convert.h"
#include "common/pyfunc.h"
#include "native/mt19937.h"
#include "native/selftest/mt_state.h"
#include "native/state_io.h"
#include "pyops.h"
#include "round2.h"

namespace {

using qd::native::Mt19937;
using selftest::draws_and_state;
using selftest::parse_state;

// Every function here but the METH_O and METH_NOARGS ones.
#define SELFTEST_ARGS PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames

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

// The arguments (state, n) of outputs, tops and draw_floor.
template <std::size_t N>
int state_and_count(const py::Args<N>& a, Mt19937* mt, Py_ssize_t* n) {
    if (py::as_size(a[1], n) < 0) return -1;
    return parse_state(a[0], mt);
}

const char* const kStateCount[] = {"state", "n"};

// outputs(state, n) -> (list of n 32-bit outputs, state after them)
PyObject* py_outputs(SELFTEST_ARGS) {
    static const py::Signature sig("outputs", kStateCount);
    auto a = py::bind(sig, args, nargs, kwnames);
    Mt19937 mt;
    Py_ssize_t n;
    if (!a || state_and_count(a, &mt, &n) < 0) return nullptr;
    return draws_and_state(mt, n, [&] { return mt.next(); });
}

// below(state, n, count) -> (list of count Random._randbelow(n) draws, state)
PyObject* py_below(SELFTEST_ARGS) {
    static const char* const params[] = {"state", "n", "count"};
    static const py::Signature sig("below", params);
    auto a = py::bind(sig, args, nargs, kwnames);
    if (!a) return nullptr;
    unsigned long long bound;
    Py_ssize_t count;
    if (py::as_bits("below", "n", a[1], &bound) < 0 || py::as_size(a[2], &count) < 0)
        return nullptr;
    if (bound == 0 || bound > 0xffffffffULL) {
        PyErr_SetString(PyExc_ValueError, "bound must be in 1..2**32-1");
        return nullptr;
    }
    Mt19937 mt;
    if (parse_state(a[0], &mt) < 0) return nullptr;
    const auto n = static_cast<std::uint32_t>(bound);
    return draws_and_state(mt, count, [&] { return mt.below(n); });
}

// outputs_between(start, end, limit) -> the number of outputs that take the
// generator from state `start` to state `end`, or -1 if not within `limit`.
PyObject* py_outputs_between(SELFTEST_ARGS) {
    static const char* const params[] = {"start", "end", "limit"};
    static const py::Signature sig("outputs_between", params);
    auto a = py::bind(sig, args, nargs, kwnames);
    long long limit;
    if (!a || py::as_long_long(a[2], &limit) < 0) return nullptr;
    Mt19937 mt, end;
    if (parse_state(a[0], &mt) < 0 || parse_state(a[1], &end) < 0) return nullptr;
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

// A str argument as "s" takes it: UTF-8, without NUL characters.
int as_text(const char* fname, const char* pname, PyObject* v, const char** out) {
    if (!PyUnicode_Check(v)) {
        PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be str, not %.50s", fname, pname,
                     Py_TYPE(v)->tp_name);
        return -1;
    }
    Py_ssize_t length = 0;
    *out = PyUnicode_AsUTF8AndSize(v, &length);
    if (!*out) return -1;
    if (std::strlen(*out) != static_cast<std::size_t>(length)) {
        PyErr_SetString(PyExc_ValueError, "embedded null character");
        return -1;
    }
    return 0;
}

// The arguments of tops, def tops(state, n, kernel=None): with a third
// positional, all three are positional-or-keyword; else `kernel` may come
// as a keyword.
int tops_args(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Mt19937* mt,
              Py_ssize_t* n, const char** kernel) {
    static const char* const params[] = {"state", "n", "kernel"};
    static const char* const optional[] = {"kernel"};
    static const py::Signature three("tops", params);
    static const py::Signature two("tops", kStateCount, optional);
    auto a =
        nargs > 2 ? py::bind(three, args, nargs, kwnames) : py::bind(two, args, nargs, kwnames);
    if (!a || state_and_count(a, mt, n) < 0) return -1;
    return a[2] ? as_text("tops", "kernel", a[2], kernel) : 0;
}

// tops(state, n[, kernel]) -> (top bytes of the next n outputs, read from
// the keyed blocks the sessions draw from, state after them); with a kernel
// name ("avx2", "sse2", "c++"), every block keyed again by that routine.
// ValueError where this machine cannot run it.
PyObject* py_tops(SELFTEST_ARGS) {
    Mt19937 mt;
    Py_ssize_t n;
    const char* kernel = nullptr;
    if (tops_args(args, nargs, kwnames, &mt, &n, &kernel) < 0) return nullptr;
    auto rekey = [&] { return !kernel || qd::native::key_block_with(kernel, mt.mt, mt.key()); };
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
PyObject* py_draw_floor(SELFTEST_ARGS) {
    static const py::Signature sig("draw_floor", kStateCount);
    auto a = py::bind(sig, args, nargs, kwnames);
    long long n;
    if (!a || py::as_long_long(a[1], &n) < 0) return nullptr;
    Mt19937 mt;
    if (parse_state(a[0], &mt) < 0) return nullptr;
    const long long blocks = (mt.index + n) / Mt19937::N;
    int sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    mt.loaded_keyed();
    for (long long b = 0; b < blocks; ++b) {
        mt.twist_keyed();
        sink ^= mt.key()[b % Mt19937::N];
    }
    const auto t1 = std::chrono::steady_clock::now();
    volatile int keep = sink;  // the loop must not be optimised away
    (void)keep;
    return PyFloat_FromDouble(std::chrono::duration<double>(t1 - t0).count());
}

// layout_matches(generator, state) -> whether the generator's memory holds,
// in _random's layout, the state `state` shows (the native path's check).
PyObject* py_layout_matches(SELFTEST_ARGS) {
    static const char* const params[] = {"generator", "state"};
    static const py::Signature sig("layout_matches", params);
    auto a = py::bind(sig, args, nargs, kwnames);
    if (!a) return nullptr;
    PyObject* inst = a[0];
    PyObject* st = a[1];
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

#undef SELFTEST_ARGS

constexpr int kFast = METH_FASTCALL | METH_KEYWORDS;
using py::as_cfunction;

PyMethodDef methods[] = {
    {"round2", py_round2, METH_O, "round(x, 2) as the native path computes it."},
    {"round2_buffer", py_round2_buffer, METH_O, "round2 over a buffer of doubles; bytes."},
    {"outputs", as_cfunction(py_outputs), kFast, "(state, n) -> (outputs, state after)."},
    {"below", as_cfunction(py_below), kFast, "(state, n, count) -> (draws, state after)."},
    {"outputs_between", as_cfunction(py_outputs_between), kFast,
     "(start, end, limit) -> outputs from start to end, or -1."},
    {"tops", as_cfunction(py_tops), kFast,
     "(state, n[, kernel]) -> (keyed top bytes, state after)."},
    {"draw_floor", as_cfunction(py_draw_floor), kFast, "(state, n) -> seconds to key n outputs."},
    {"layout_matches", as_cfunction(py_layout_matches), kFast, "(generator, state) -> bool."},
    {"kernel", py_kernel, METH_NOARGS, "The block routines in use."},
    {"sessions", py_sessions, METH_NOARGS, "The compilation the cents sessions run."},
    {nullptr, nullptr, 0, nullptr},
};

// In phases, as the modules it serves: no state, nothing process-wide but
// the block routines chosen once at load (constants thereafter), so any
// sub-interpreter may load it.
PyModuleDef_Slot slots[] = {
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_quadrill_native_test",
    nullptr,
    0,
    methods,
    slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__quadrill_native_test(void) { return PyModuleDef_Init(&module_def); }
