/*
 * Fills, visits and drops the interned key strings held in one module object; text and index come
 * from the same macro list, so they agree in order.
 */
#include "state.h"

namespace qx {

namespace {

const char* const kKeyText[] = {
#define QX_KEY_TEXT(id) #id,
    QX_KEYS(QX_KEY_TEXT)
#undef QX_KEY_TEXT
};
static_assert(sizeof(kKeyText) / sizeof(kKeyText[0]) == kKeyCount, "one text per key");

State* state_of(PyObject* module) { return static_cast<State*>(PyModule_GetState(module)); }

}  // namespace

int state_init(PyObject* module) {
    State* st = state_of(module);
    for (int i = 0; i < kKeyCount; ++i) {
        st->keys[i] = PyUnicode_InternFromString(kKeyText[i]);
        // Keys made so far stay in the state, for state_clear to drop.
        if (!st->keys[i]) return -1;
    }
    return 0;
}

int state_traverse(PyObject* module, visitproc visit, void* arg) {
    State* st = state_of(module);
    // The collector may call this before the state is allocated.
    if (!st) return 0;
    for (PyObject* k : st->keys) Py_VISIT(k);
    return 0;
}

int state_clear(PyObject* module) {
    State* st = state_of(module);
    if (!st) return 0;
    for (PyObject*& k : st->keys) Py_CLEAR(k);
    return 0;
}

}  // namespace qx
