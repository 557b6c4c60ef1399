// Small helpers of the live session (see helpers.h). Every amount is Python
// arithmetic, so an int base unit stays an int in what the host receives.
#include "helpers.h"

#include "pyops.h"

namespace qd {
namespace live {

int check_signals() { return PyErr_CheckSignals(); }

int sleep_obj(Session& s, PyObject* seconds) {
    Ref fn = module_attr(s.m, Name::time, Name::sleep);
    if (!fn) return -1;
    return status_of(call(fn.get(), seconds));
}

int sleep_for(Session& s, double seconds) {
    Ref v = from_double(seconds);
    if (!v) return -1;
    return sleep_obj(s, v.get());
}

int casino_is_stake_us(Session& s) {
    Ref name = from_str("Stake_us");
    if (!name) return -1;
    return eq(s.casino.get(), name.get());
}

int table_is(Session& s, const char* text) {
    Ref name = from_str(text);
    if (!name) return -1;
    return eq(s.table.get(), name.get());
}

Ref times(long k, PyObject* value) {
    Ref kk = from_long(k);
    if (!kk) return Ref();
    return mul(kk.get(), value);
}

Ref unit(Session& s) { return round2_now(s.m, s.base_unit.get()); }

// Rounds after multiplying, so the unit's own rounding is not multiplied: with a base unit of
// 0.125, four units give 0.5, not 4 * 0.12 = 0.48.
Ref units_of(Session& s, long k) {
    Ref v = times(k, s.base_unit.get());
    if (!v) return Ref();
    return round2_now(s.m, v.get());
}

// Shifts a Python int, so high levels cannot overflow: level 5 gives 1 << 4 = 16. The level must
// be at least 1, as Python refuses a negative shift.
Ref power_of_level(Session& s) {
    Ref one = from_long(1);
    if (!one) return Ref();
    Ref shift = from_long(s.level - 1);
    if (!shift) return Ref();
    return Ref::steal(PyNumber_Lshift(one.get(), shift.get()));
}

Ref setting(Session& s, long index) {
    Ref key = from_long(index);
    if (!key) return Ref();
    return Ref::steal(PyObject_GetItem(s.pause_settings.get(), key.get()));
}

Ref list_of(std::initializer_list<PyObject*> items) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!list) return Ref();
    Py_ssize_t i = 0;
    // PyList_SET_ITEM takes over a reference, hence the new one for each item; the items must not
    // be null.
    for (PyObject* v : items) PyList_SET_ITEM(list.get(), i++, Py_NewRef(v));
    return list;
}

// Both items wait in got until the length is known to be exactly two, so a and b stay untouched on
// failure.
int unpack2(PyObject* value, Ref& a, Ref& b) {
    Ref it = Ref::steal(PyObject_GetIter(value));
    if (!it) {
        // Only a type that cannot be iterated at all gets the unpacking message; a TypeError
        // raised inside an object's own __iter__ passes through unchanged.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(value)->tp_iter == nullptr &&
            !PySequence_Check(value)) {
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object",
                         Py_TYPE(value)->tp_name);
        }
        return -1;
    }
    Ref got[2];
    for (int i = 0; i < 2; ++i) {
        got[i] = py::next(it.get());
        if (!got[i]) {
            // Null without an exception means the iterator ran out, and i is then the number of
            // items received.
            if (PyErr_Occurred()) return -1;
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
            return -1;
        }
    }
    // A third item is asked for only to prove there is none; a null here may also be an error,
    // hence the check after it.
    Ref extra = py::next(it.get());
    if (extra) {
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        return -1;
    }
    if (PyErr_Occurred()) return -1;
    a = std::move(got[0]);
    b = std::move(got[1]);
    return 0;
}

int range_count(PyObject* count, long long& out) {
    // range() takes any object with __index__ and refuses the rest with
    // this same TypeError.
    Ref n = Ref::steal(PyNumber_Index(count));
    if (!n) return -1;
    long long v = PyLong_AsLongLong(n.get());
    // -1 is also a valid count, so only a pending exception marks failure, such as OverflowError
    // for a count beyond long long.
    if (v == -1 && PyErr_Occurred()) return -1;
    // A negative count gives no passes, as range(-3) does.
    out = v < 0 ? 0 : v;
    return 0;
}

}  // namespace live
}  // namespace qd
