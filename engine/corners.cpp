#include "corners.h"

#include <climits>
#include <iterator>

#include "progression.h"

namespace qd {

namespace {

namespace pg = progression;

constexpr int kOffsets = static_cast<int>(std::size(pg::kCornerOffsets));
constexpr long long kLargestOffset = pg::kCornerOffsets[kOffsets - 1];

// A new list of the six pairs in table order.
Ref pair_list(PyObject* m) {
    Ref squares = Ref::steal(PyList_New(pg::kPairCount));
    if (!squares) return Ref();
    for (int i = 0; i < pg::kPairCount; ++i) {
        PyObject* pair = state(m).pairs[i];
        Py_INCREF(pair);
        PyList_SET_ITEM(squares.get(), i, pair);  // steals the reference
    }
    return squares;
}

// [n, n+1, n+3, n+4] with the interpreter's additions.
Ref corner_of(PyObject* n) {
    Ref list = Ref::steal(PyList_New(kOffsets));
    if (!list) return Ref();
    for (int i = 0; i < kOffsets; ++i) {
        Ref off = from_long(pg::kCornerOffsets[i]);
        if (!off) return Ref();
        Ref v = add(n, off.get());
        if (!v) return Ref();
        PyList_SET_ITEM(list.get(), i, v.release());
    }
    return list;
}

// Keeps n, and its corner as a value or as the list Python would build.
int keep_corner(Corners& out, int k, Ref n) {
    out.plain[k] = false;
    out.square[k] = Ref();
    if (PyLong_CheckExact(n.get())) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(n.get(), &overflow);
        if (!overflow && v < LLONG_MAX - kLargestOffset) {
            out.plain[k] = true;
            out.value[k] = v;
        }
    }
    if (!out.plain[k] && !(out.square[k] = corner_of(n.get()))) return -1;
    out.n[k] = std::move(n);
    return 0;
}

// The membership test against one corner, item by item in list order.
int in_corner(const Corners& c, int i, PyObject* result, const long long* r) {
    if (c.plain[i] && r) {
        for (int off : pg::kCornerOffsets) {
            if (c.value[i] + off == *r) return 1;
        }
        return 0;
    }
    for (int j = 0; j < kOffsets; ++j) {
        Ref item = c.plain[i] ? from_long(c.value[i] + pg::kCornerOffsets[j])
                              : Ref::borrow(PySequence_Fast_GET_ITEM(c.square[i].get(), j));
        if (!item) return -1;
        int hit = PyObject_RichCompareBool(item.get(), result, Py_EQ);
        if (hit != 0) return hit;
    }
    return 0;
}

// random.choice(squares[k]). The list is indexed as the Python loop does:
// a shuffle substitute may have shortened it, and then `random.choice` is
// found before the index fails, as the statement evaluates.
Ref choose_from(PyObject* m, PyObject* squares, int k) {
    Ref random = global(m, Name::random);
    if (!random) return Ref();
    if (PyList_CheckExact(squares) && k < PyList_GET_SIZE(squares)) {
        Ref pair = Ref::borrow(PyList_GET_ITEM(squares, k));  // held through the call
        return call_method(m, random.get(), Name::choice, pair.get());
    }
    Ref choice = attr(m, random.get(), Name::choice);
    if (!choice) return Ref();
    Ref pair = Ref::steal(PySequence_GetItem(squares, k));
    if (!pair) return Ref();
    return call(choice.get(), pair.get());
}

}  // namespace

int corner_draw(PyObject* module, Corners& out) {
    Ref squares = pair_list(module);
    if (!squares) return -1;
    {
        Ref random = global(module, Name::random);
        if (!random) return -1;
        Ref r = call_method(module, random.get(), Name::shuffle, squares.get());
        if (!r) return -1;
    }
    for (int k = 0; k < pg::kPairCount; ++k) {
        Ref n = choose_from(module, squares.get(), k);
        if (!n || keep_corner(out, k, std::move(n)) < 0) return -1;
    }
    return 0;
}

int corners_covering(std::uint64_t first4, std::uint64_t first5, std::uint64_t all6, Corners& out) {
    // The corners of different pairs cover different numbers, so each
    // group names its pairs' chosen corners.
    const std::uint64_t groups[] = {first4, first5 & ~first4, all6 & ~first5};
    int k = 0;
    for (std::uint64_t group : groups) {
        for (const auto& pair : pg::kPairs) {
            for (int n : pair) {
                const std::uint64_t bits = pg::corner_bits(n);
                if ((group & bits) != bits || k == pg::kPairCount) continue;
                Ref value = from_long(n);
                if (!value || keep_corner(out, k++, std::move(value)) < 0) return -1;
                break;
            }
        }
    }
    if (k == pg::kPairCount) return 0;
    PyErr_SetString(PyExc_SystemError, "Quadrill: the corners handed over are not a draw");
    return -1;
}

int covered(const Corners& c, int k, PyObject* result) {
    // An exact int result equals an int item exactly when the values do;
    // anything else is compared as `in` compares it.
    long long r = 0;
    bool plain_result = false;
    if (PyLong_CheckExact(result)) {
        int overflow = 0;
        r = PyLong_AsLongLongAndOverflow(result, &overflow);
        plain_result = !overflow;
    }
    for (int i = 0; i < k; ++i) {
        int hit = in_corner(c, i, result, plain_result ? &r : nullptr);
        if (hit != 0) return hit;
    }
    return 0;
}

}  // namespace qd
