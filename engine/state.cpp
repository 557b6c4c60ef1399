#include "state.h"

#include <cstring>

#include "common/compat.h"
#include "progression.h"

namespace qd {

namespace {

const char* const kNameText[kNameCount] = {
#define QD_NAME_TEXT(id, text) text,
    QD_NAMES(QD_NAME_TEXT)
#undef QD_NAME_TEXT
        QD_FUNCTIONS(QD_FUNCTION_NAME_TEXT)};

// st.round_impl: the C function of builtins.round when it is the
// interpreter's own (a built-in function of the builtins module named
// "round"), else null. 0, or -1 when looking failed.
int find_round_impl(State& st) {
    st.round_impl = nullptr;
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    if (!builtins) return 0;
    PyObject* round_name = st.names[static_cast<int>(Name::builtin_round)];
    PyObject* fn = PyDict_GetItemWithError(builtins, round_name);  // borrowed
    // Null without an exception means the name is absent, which is not a failure.
    if (!fn) return PyErr_Occurred() ? -1 : 0;
    if (!PyCFunction_CheckExact(fn)) return 0;
    PyObject* self = PyCFunction_GET_SELF(fn);
    // The function must be bound to the module that owns this very dict, so a round put there from
    // elsewhere is not taken.
    if (!self || !PyModule_Check(self) || PyModule_GetDict(self) != builtins) return 0;
    const PyMethodDef* def = py::compat::cfunction_def(fn);
    // Another built-in stored under the name, such as abs, passes the test above but carries its
    // own ml_name.
    if (!def || std::strcmp(def->ml_name, "round") != 0) return 0;
    st.round_impl = PyCFunction_GET_FUNCTION(fn);
    return 0;
}

// st.open_is_quiet: sys.flags.warn_default_encoding is 0 (the flags are
// the interpreter's configuration, fixed at its start). Anything unclear
// leaves it false, and every read then takes the interpreter's own open.
void find_open_is_quiet(State& st) {
    st.open_is_quiet = false;
    PyObject* flags = PySys_GetObject("flags");  // borrowed, may be null
    if (!flags) return;
    py::Ref warns = py::attr(flags, st.names[static_cast<int>(Name::warn_default_encoding)]);
    if (!warns) {
        PyErr_Clear();
        return;
    }
    st.open_is_quiet = PyLong_CheckExact(warns.get()) && PyLong_AsLong(warns.get()) == 0;
}

int simulation_constants(State& st) {
    namespace pg = progression;
    for (int i = 0; i < pg::kPairCount; ++i) {
        st.pairs[i] = Py_BuildValue("(ii)", pg::kPairs[i][0], pg::kPairs[i][1]);
        if (!st.pairs[i]) return -1;
    }
    st.wheel =
        PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyRange_Type), "i", pg::kWheelSize);
    if (!st.wheel) return -1;
    return find_round_impl(st);
}

}  // namespace

int state_init(PyObject* module) {
    if (py::compat::check_version() < 0) return -1;
    State& st = state(module);
    for (int i = 0; i < kNameCount; ++i) {
        st.names[i] = PyUnicode_InternFromString(kNameText[i]);
        if (!st.names[i]) return -1;
    }
    st.two = PyLong_FromLong(2);
    if (!st.two) return -1;
    st.kwnames_from_addr = PyTuple_Pack(1, name(module, Name::from_addr));
    if (!st.kwnames_from_addr) return -1;
    st.kwnames_json_load = PyTuple_Pack(
        6, name(module, Name::kw_cls), name(module, Name::kw_object_hook),
        name(module, Name::kw_parse_float), name(module, Name::kw_parse_int),
        name(module, Name::kw_parse_constant), name(module, Name::kw_object_pairs_hook));
    if (!st.kwnames_json_load) return -1;
    st.watcher = py::lookup_watcher();
    find_open_is_quiet(st);
    return simulation_constants(st);
}

int state_traverse(PyObject* module, visitproc visit, void* arg) {
    State* st = static_cast<State*>(PyModule_GetState(module));
    if (!st) return 0;
    // Strings, ints, ranges and tuples of ints hold no cycles; the tuples
    // are visited for form.
    Py_VISIT(st->kwnames_from_addr);
    Py_VISIT(st->kwnames_json_load);
    for (PyObject* p : st->pairs) Py_VISIT(p);
    for (const py::CachedLookup& e : st->globals) Py_VISIT(e.value);
    for (const py::CachedLookup& e : st->builtins) Py_VISIT(e.value);
    Py_VISIT(st->pause_read.result);
    Py_VISIT(st->posix_stat);
    Py_VISIT(st->io_open);
    return 0;
}

int state_clear(PyObject* module) {
    State* st = static_cast<State*>(PyModule_GetState(module));
    if (!st) return 0;
    for (PyObject*& s : st->names) Py_CLEAR(s);
    Py_CLEAR(st->two);
    Py_CLEAR(st->kwnames_from_addr);
    for (PyObject*& p : st->pairs) Py_CLEAR(p);
    Py_CLEAR(st->wheel);
    st->round_impl = nullptr;
    st->layout = LayoutVerdict{};
    for (py::CachedLookup& e : st->globals) py::clear_lookup(&e);
    for (py::CachedLookup& e : st->builtins) py::clear_lookup(&e);
    Py_CLEAR(st->pause_read.result);
    st->pause_read = PauseRead{};
    Py_CLEAR(st->kwnames_json_load);
    Py_CLEAR(st->posix_stat);
    Py_CLEAR(st->io_open);
    return 0;
}

}  // namespace qd
