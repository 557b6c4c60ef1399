// The module state of roulette_lab._exact: the keys of its answers,
// interned once per module object by the module's exec step, so that two
// module objects (a re-import, a sub-interpreter) never share one.
#pragma once

#include <Python.h>

namespace qx {

// Every key of the answers' dicts, X(key): the identifier is the text.
// clang-format off: one name a cell, as many cells a line as fit
#define QX_KEYS(X)                                                              \
    X(native) X(reason) X(probability) X(error_bound) X(starts) X(nodes)        \
    X(int_balance) X(ends) X(goal) X(wagered) X(rounds) X(progressions)         \
    X(bytes) X(work) X(states) X(largest) X(kinds) X(results) X(spins)       \
    X(counts) X(quantiles)
// clang-format on

enum class Key : int {
#define QX_KEY_ENUM(id) id,
    QX_KEYS(QX_KEY_ENUM)
#undef QX_KEY_ENUM
        count_
};

constexpr int kKeyCount = static_cast<int>(Key::count_);

// The module's memory starts zeroed: every key null until the exec step.
struct State {
    PyObject* keys[kKeyCount];
};

// The interned key of this module object (`self` of every function).
inline PyObject* key(PyObject* module, Key k) {
    return static_cast<State*>(PyModule_GetState(module))->keys[static_cast<int>(k)];
}

int state_init(PyObject* module);  // 0, or -1 with an exception set
int state_traverse(PyObject* module, visitproc visit, void* arg);
int state_clear(PyObject* module);

}  // namespace qx
