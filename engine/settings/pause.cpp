// process_pause_mins: the three settings the live session takes out of the
// settings read.
#include "functions.h"
#include "pyops.h"

namespace qd {

PyObject* process_pause_mins(PyObject* module, PyObject* data) {
    const Name keys[3] = {Name::key_pause, Name::key_mins, Name::key_option_menu_mode};
    Ref out = Ref::steal(PyTuple_New(3));
    if (!out) return nullptr;
    // An exact dict's get cannot be replaced: it is the look-up itself.
    // Anything else is asked data.get(key), with no bound method made.
    const bool plain = PyDict_CheckExact(data);
    for (int i = 0; i < 3; ++i) {
        PyObject* key = name(module, keys[i]);
        Ref v;
        if (plain) {
            v = Ref::borrow(PyDict_GetItemWithError(data, key));
            if (!v && !PyErr_Occurred()) v = Ref::borrow(Py_None);
        } else {
            v = call_method(module, data, Name::get, key);
        }
        if (!v) return nullptr;
        PyTuple_SET_ITEM(out.get(), i, v.release());
    }
    return out.release();
}

}  // namespace qd
