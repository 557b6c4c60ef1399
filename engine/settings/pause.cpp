// process_pause_mins: the three settings the live session takes out of the
// settings read.
#include "functions.h"
#include "pyops.h"

namespace qd {

namespace {

constexpr Name kKeys[3] = {Name::key_pause, Name::key_mins, Name::key_option_menu_mode};

// Whether every key of the exact dict `data` is an exact str: then a
// look-up by an exact str compares strings only and runs no Python code,
// so an unchanged dict gives the same values every time.
bool str_keys_only(PyObject* data) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(data, &pos, &key, &value)) {
        if (!PyUnicode_CheckExact(key)) return false;
    }
    return true;
}

// (pause, mins, mode) of the values, each as data.get(key) returned it.
PyObject* settings_tuple(PyObject* const values[3]) {
    PyObject* out = PyTuple_New(3);
    if (!out) return nullptr;
    for (int i = 0; i < 3; ++i) PyTuple_SET_ITEM(out, i, Py_NewRef(values[i]));
    return out;
}

// Whether nothing can tell how long `v` lives: it takes no weak reference
// and runs no code when it goes.
bool life_unseen(PyObject* v) {
    return PyUnicode_CheckExact(v) || PyLong_CheckExact(v) || PyFloat_CheckExact(v) ||
           PyBool_Check(v) || v == Py_None;
}

// The tuple of the kept values, when their tuple is kept: the one last
// returned while nothing but the kept read holds it (then no one can tell
// it from a fresh one, as with the tuples the interpreter's own zip hands
// out again), else a new one, kept in its place.
PyObject* kept_tuple(PauseRead& kept) {
    if (!kept.result) return settings_tuple(kept.values);
    if (Py_REFCNT(kept.result) > 1) {
        PyObject* fresh = settings_tuple(kept.values);
        if (!fresh) return nullptr;
        Py_SETREF(kept.result, fresh);  // the old one lives on where it is held
    }
    return Py_NewRef(kept.result);
}

// The tuple for values just kept: the kept tuple when it holds these very
// values, else a new one, itself kept when every value's life is unseen.
PyObject* keep_result(PauseRead& kept) {
    PyObject* r = kept.result;
    if (r && PyTuple_GET_ITEM(r, 0) == kept.values[0] && PyTuple_GET_ITEM(r, 1) == kept.values[1] &&
        PyTuple_GET_ITEM(r, 2) == kept.values[2])
        return kept_tuple(kept);
    PyObject* out = settings_tuple(kept.values);
    if (!out) return nullptr;
    const bool unseen =
        life_unseen(kept.values[0]) && life_unseen(kept.values[1]) && life_unseen(kept.values[2]);
    // The tuple let go holds only such values: dropping it runs no code.
    Py_XSETREF(kept.result, unseen ? Py_NewRef(out) : nullptr);
    return out;
}

// An exact dict's get cannot be replaced: it is the look-up itself, with
// None for a missing key. The values found are kept (state.h, PauseRead)
// when the dict can be watched and its keys are all exact str.
PyObject* from_plain_dict(State& st, PyObject* data) {
    PauseRead& kept = st.pause_read;
    if (kept.data == data && kept.epoch != 0 && kept.epoch == py::lookup_epoch())
        return kept_tuple(kept);
    // Looked at before the look-ups, which then cannot change the dict.
    const bool keepable = str_keys_only(data);
    Ref found[3];
    for (int i = 0; i < 3; ++i) {
        PyObject* key = st.names[static_cast<int>(kKeys[i])];
        found[i] = Ref::borrow(PyDict_GetItemWithError(data, key));
        if (!found[i]) {
            if (PyErr_Occurred()) return nullptr;
            found[i] = Ref::borrow(Py_None);
        }
    }
    PyObject* values[3] = {found[0].get(), found[1].get(), found[2].get()};
    kept.epoch = keepable ? py::watch_dict(st.watcher, data) : 0;
    if (kept.epoch == 0) return settings_tuple(values);
    kept.data = data;
    for (int i = 0; i < 3; ++i) kept.values[i] = values[i];
    PyObject* out = keep_result(kept);
    // A tuple that could not be made leaves the kept one holding the
    // values read before: nothing is kept then.
    if (!out) kept.epoch = 0;
    return out;
}

}  // namespace

PyObject* process_pause_mins(PyObject* module, PyObject* data) {
    State& st = state(module);
    if (PyDict_CheckExact(data)) return from_plain_dict(st, data);
    // Anything else is asked data.get(key), with no bound method made.
    Ref v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = call_method(module, data, Name::get, st.names[static_cast<int>(kKeys[i])]);
        if (!v[i]) return nullptr;
    }
    PyObject* values[3] = {v[0].get(), v[1].get(), v[2].get()};
    return settings_tuple(values);
}

}  // namespace qd
