/*
 * Stamps cached look-ups with a process-wide epoch that moves on when a watched dict changes.
 * lookup_watcher supplies the interpreter's watcher id, which keep_lookup and watch_dict need in
 * order to watch a dict. Python errors met on the way are cleared, so a failure costs the caching
 * and not the call.
 */
#include "lookup_cache.h"

#include <atomic>
#include <initializer_list>

namespace py {

namespace {

int on_dict_change(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*) {
    // One counter serves all dicts, so the callback needs none of its arguments.
    detail::g_epoch.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// The interpreter's own dict keeps the id under this key, so that every
// module object of one interpreter shares one watcher.
constexpr const char* kWatcherKey = "Quadrill.lookup_watcher";

int register_watcher(PyObject* interp_dict, PyObject* key) {
    const int id = PyDict_AddWatcher(on_dict_change);
    if (id < 0) {
        PyErr_Clear();  // no watcher left: look-ups are simply not cached
        return -1;
    }
    Ref v = Ref::steal(PyLong_FromLong(id));
    if (!v || PyDict_SetItem(interp_dict, key, v.get()) < 0) {
        PyErr_Clear();
        // An id that could not be stored would be lost, and the next call would register another,
        // so the watcher is given back.
        PyDict_ClearWatcher(id);
        PyErr_Clear();
        return -1;
    }
    return id;
}

}  // namespace

int lookup_watcher() {
    PyObject* interp_dict = PyInterpreterState_GetDict(PyInterpreterState_Get());  // borrowed
    if (!interp_dict) return -1;
    Ref key = Ref::steal(PyUnicode_InternFromString(kWatcherKey));
    if (!key) {
        PyErr_Clear();
        return -1;
    }
    PyObject* v = PyDict_GetItemWithError(interp_dict, key.get());  // borrowed
    if (!v) {
        if (PyErr_Occurred()) {
            PyErr_Clear();
            return -1;
        }
        return register_watcher(interp_dict, key.get());
    }
    const long id = PyLong_AsLong(v);
    // An unreadable id leaves -1, which callers take as no watcher.
    if (id == -1 && PyErr_Occurred()) PyErr_Clear();
    return static_cast<int>(id);
}

void keep_lookup(CachedLookup* entry, int watcher, PyObject* value, PyObject* builtins_now,
                 PyObject* dict_a, PyObject* dict_b) {
    if (watcher < 0) return;
    const std::uint64_t epoch = lookup_epoch();
    // Both dicts must be watched, or a change in the other would go unnoticed; on failure the
    // entry stays as it was.
    for (PyObject* d : {dict_a, dict_b}) {
        if (!d) continue;
        if (!PyDict_Check(d) || PyDict_Watch(watcher, d) < 0) {
            PyErr_Clear();
            return;
        }
    }
    // The new reference is taken before the old one is dropped, so keeping the same object again
    // is harmless.
    Py_XSETREF(entry->value, Py_NewRef(value));
    entry->epoch = epoch;
    entry->builtins = builtins_now;
}

std::uint64_t watch_dict(int watcher, PyObject* d) {
    if (watcher < 0) return 0;
    // If this reads 7 and a watched dict then changes, the epoch becomes 8 and the returned 7 no
    // longer matches.
    const std::uint64_t epoch = lookup_epoch();
    if (PyDict_Watch(watcher, d) < 0) {
        PyErr_Clear();
        return 0;
    }
    return epoch;
}

}  // namespace py
