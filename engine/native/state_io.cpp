// The generator's state in and out (state_io.h).
//
// getstate() builds a tuple of 625 ints and setstate() parses one: some
// 20 microseconds a round trip, more than a short session costs. Both only
// copy RandomObject's `index` and `state` (common/compat.h), so where the
// memory of the instance is that struct the native path copies it
// directly. That is proven once per type by the layout check: the type's size is the struct's, and
// the state read from the struct equals what getstate() returns. The verdict is kept, in the
// module's state, per type object and its version tag (a type never gets a
// tag another type had); any other type goes through the tuple.
#include "state_io.h"

#include <cstdint>
#include <cstring>

#include "common/compat.h"

namespace qd {
namespace native {
namespace {

using py::compat::RandomObjectLayout;
static_assert(py::compat::kRandomStateWords == Mt19937::N, "the generator's words");

RandomObjectLayout* layout_of(PyObject* inst) { return py::compat::random_object(inst); }

int bad_state() {
    PyErr_SetString(PyExc_SystemError, "unexpected generator state");
    return -1;
}

// The state tuple into *mt: 0, or -1 with an exception.
int parse_tuple(PyObject* st, Mt19937* mt) {
    if (!PyTuple_CheckExact(st) || PyTuple_GET_SIZE(st) != Mt19937::N + 1) return bad_state();
    for (int i = 0; i <= Mt19937::N; ++i) {
        const unsigned long long w = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(st, i));
        if (w == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return -1;
        const unsigned long long top = i < Mt19937::N ? 0xffffffffull : Mt19937::N;
        if (w > top) return bad_state();
        if (i < Mt19937::N)
            mt->mt[i] = static_cast<std::uint32_t>(w);
        else
            mt->index = static_cast<int>(w);
    }
    return 0;
}

// 1 direct, 0 tuple, -1 error; checks and records the verdict for c_type.
int check_layout(const Generator& g) {
    PyTypeObject* t = g.c_type;
    LayoutVerdict& verdict = *g.verdict;
    const unsigned int tag = py::compat::type_version_tag(t);
    if (tag == 0) return 0;  // no tag to keep a verdict by
    if (verdict.type == t && verdict.version_tag == tag) return verdict.direct;
    Ref st = call(g.getstate.get(), g.inst.get());
    if (!st) return -1;
    verdict.direct = layout_matches(g.inst.get(), t, st.get());
    verdict.type = t;
    verdict.version_tag = tag;
    return verdict.direct;
}

}  // namespace

bool layout_matches(PyObject* inst, PyTypeObject* c_type, PyObject* state) {
    constexpr Py_ssize_t size = sizeof(RandomObjectLayout);
    if (c_type->tp_basicsize != size || c_type->tp_itemsize != 0) return false;
    if (!PyObject_TypeCheck(inst, c_type) || Py_TYPE(inst)->tp_basicsize < size) return false;
    Mt19937 shown;
    if (parse_tuple(state, &shown) < 0) {
        PyErr_Clear();
        return false;
    }
    const RandomObjectLayout* r = layout_of(inst);
    return r->index == shown.index && std::memcmp(r->state, shown.mt, sizeof shown.mt) == 0;
}

int read_state(const Generator& g, Mt19937* mt) {
    const int direct = check_layout(g);
    if (direct < 0) return -1;
    if (direct) {
        const RandomObjectLayout* r = layout_of(g.inst.get());
        if (r->index < 0 || r->index > Mt19937::N) return bad_state();
        std::memcpy(mt->mt, r->state, sizeof mt->mt);
        mt->index = r->index;
    } else {
        Ref st = call(g.getstate.get(), g.inst.get());
        if (!st || parse_tuple(st.get(), mt) < 0) return -1;
    }
    mt->loaded_keyed();
    return 0;
}

int write_state(const Generator& g, const Mt19937& mt) {
    const int direct = check_layout(g);
    if (direct < 0) return -1;
    if (direct) {
        RandomObjectLayout* r = layout_of(g.inst.get());
        std::memcpy(r->state, mt.mt, sizeof mt.mt);
        r->index = mt.index;
        return 0;
    }
    Ref st = Ref::steal(PyTuple_New(Mt19937::N + 1));
    if (!st) return -1;
    for (int i = 0; i <= Mt19937::N; ++i) {
        PyObject* w =
            i < Mt19937::N ? PyLong_FromUnsignedLong(mt.mt[i]) : PyLong_FromLong(mt.index);
        if (!w) return -1;
        PyTuple_SET_ITEM(st.get(), i, w);  // steals w
    }
    Ref r = call(g.setstate.get(), g.inst.get(), st.get());
    return r ? 0 : -1;
}

}  // namespace native
}  // namespace qd
