// process_pause_mins: the three settings the live session takes out of the
// settings read.
#include "functions.h"
#include "pyops.h"

namespace qd {

PyObject* process_pause_mins(PyObject* module, PyObject* data) {
    const Name keys[3] = {Name::key_pause, Name::key_mins, Name::key_option_menu_mode};
    Ref out = Ref::steal(PyTuple_New(3));
    if (!out) return nullptr;
    for (int i = 0; i < 3; ++i) {
        Ref get = attr(module, data, Name::get);
        if (!get) return nullptr;
        Ref v = call(get.get(), name(module, keys[i]));
        if (!v) return nullptr;
        PyTuple_SET_ITEM(out.get(), i, v.release());
    }
    return out.release();
}

}  // namespace qd
