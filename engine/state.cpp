#include "state.h"

namespace qd {

namespace {

const char* const kNameText[kNameCount] = {
#define QD_NAME_TEXT(id, text) text,
    QD_NAMES(QD_NAME_TEXT)
#undef QD_NAME_TEXT
};

}  // namespace

int state_init(PyObject* module) {
    State& st = state(module);
    for (int i = 0; i < kNameCount; ++i) {
        st.names[i] = PyUnicode_InternFromString(kNameText[i]);
        if (!st.names[i]) return -1;
    }
    st.two = PyLong_FromLong(2);
    if (!st.two) return -1;
    st.kwnames_from_addr = PyTuple_Pack(1, name(module, Name::from_addr));
    return st.kwnames_from_addr ? 0 : -1;
}

int state_traverse(PyObject* module, visitproc visit, void* arg) {
    State* st = static_cast<State*>(PyModule_GetState(module));
    if (!st) return 0;
    // Strings and ints hold no references; the tuple is visited for form.
    Py_VISIT(st->kwnames_from_addr);
    return 0;
}

int state_clear(PyObject* module) {
    State* st = static_cast<State*>(PyModule_GetState(module));
    if (!st) return 0;
    for (PyObject*& s : st->names) Py_CLEAR(s);
    Py_CLEAR(st->two);
    Py_CLEAR(st->kwnames_from_addr);
    return 0;
}

}  // namespace qd
