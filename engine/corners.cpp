#include "corners.h"

#include "pyops.h"

namespace qd {

namespace {

Ref pair_list() {
    static const long pairs[6][2] = {{1, 2}, {7, 8}, {13, 14}, {19, 20}, {25, 26}, {31, 32}};
    Ref squares = Ref::steal(PyList_New(6));
    if (!squares) return Ref();
    for (int i = 0; i < 6; ++i) {
        PyObject* t = Py_BuildValue("(ll)", pairs[i][0], pairs[i][1]);
        if (!t) return Ref();
        PyList_SET_ITEM(squares.get(), i, t);  // steals t
    }
    return squares;
}

Ref corner_of(PyObject* n) {
    static const long offsets[4] = {0, 1, 3, 4};
    Ref list = Ref::steal(PyList_New(4));
    if (!list) return Ref();
    for (int i = 0; i < 4; ++i) {
        Ref off = from_long(offsets[i]);
        if (!off) return Ref();
        Ref v = add(n, off.get());
        if (!v) return Ref();
        PyList_SET_ITEM(list.get(), i, v.release());
    }
    return list;
}

}  // namespace

bool corner_draw(PyObject* module, Corners& out) {
    Ref squares = pair_list();
    if (!squares) return false;
    {
        Ref shuffle = module_attr(module, Name::random, Name::shuffle);
        if (!shuffle) return false;
        Ref r = call(shuffle.get(), squares.get());
        if (!r) return false;
    }
    for (int k = 0; k < 6; ++k) {
        // Index the list as the Python loop does: a shuffle substitute may
        // have changed its length.
        Ref pair = Ref::steal(PySequence_GetItem(squares.get(), k));
        if (!pair) return false;
        Ref choice = module_attr(module, Name::random, Name::choice);
        if (!choice) return false;
        Ref n = call(choice.get(), pair.get());
        if (!n) return false;
        Ref sq = corner_of(n.get());
        if (!sq) return false;
        out.n[k] = std::move(n);
        out.square[k] = std::move(sq);
    }
    return true;
}

int covered(const Corners& c, int k, PyObject* result) {
    for (int i = 0; i < k; ++i) {
        PyObject* sq = c.square[i].get();
        for (Py_ssize_t j = 0; j < PyList_GET_SIZE(sq); ++j) {
            int hit = PyObject_RichCompareBool(PyList_GET_ITEM(sq, j), result, Py_EQ);
            if (hit != 0) return hit;
        }
    }
    return 0;
}

}  // namespace qd
