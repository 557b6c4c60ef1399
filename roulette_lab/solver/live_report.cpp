/*
 * Turns the live solver's plain C++ results into new Python dicts. Tallies become lists of pairs
 * and fixed arrays become dicts keyed by text, and put files the results under the module's keys.
 * A null Ref stands for a failure whose exception is already set, so the reports chain their puts
 * with || and stop at the first one that fails. The analysis report takes the chance report's dict
 * and adds its own fields to it.
 */
#include "live_report.h"

#include "common/ref.h"
#include "report.h"
#include "state.h"

namespace qx {
namespace {

using py::Ref;

// Read with the same index as Flow::kinds and, below, Flow::results, so a change of order there
// must be made here too.
const char* const kKindText[] = {"next_stake_crosses_floor", "floor_reached", "corner_limit"};
const char* const kResultText[] = {"Won", "Lost", "Tied", "Table Limit"};

// PyDict_SetItem takes a reference of its own, so `value` may drop its one on return.
bool put(PyObject* m, PyObject* d, Key k, Ref value) {
    return value && PyDict_SetItem(d, key(m, k), value.get()) == 0;
}

bool put_double(PyObject* m, PyObject* d, Key k, double x) {
    return put(m, d, k, Ref::steal(PyFloat_FromDouble(x)));
}

// [(balance, chance), ...]
Ref pairs(const live::Tally& t) {
    const auto& items = t.items();
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!list) return list;
    for (std::size_t k = 0; k < items.size(); ++k) {
        Ref item = Ref::steal(Py_BuildValue("(dd)", items[k].first, items[k].second));
        if (!item) return Ref();
        // The macro steals the reference, hence release(); a list dropped half filled frees only
        // the slots already set.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), item.release());
    }
    return list;
}

Ref kinds(const live::Flow& f) {
    Ref d = Ref::steal(PyDict_New());
    if (!d) return d;
    for (int k = 0; k < live::kStopKinds; ++k) {
        Ref list = pairs(f.kinds[k]);
        if (!list || PyDict_SetItemString(d.get(), kKindText[k], list.get()) < 0) return Ref();
    }
    return d;
}

Ref results(const live::Flow& f) {
    Ref d = Ref::steal(PyDict_New());
    if (!d) return d;
    for (int k = 0; k < live::kResults; ++k) {
        Ref x = Ref::steal(PyFloat_FromDouble(f.results[k]));
        if (!x || PyDict_SetItemString(d.get(), kResultText[k], x.get()) < 0) return Ref();
    }
    return d;
}

// None keeps the zeros of an unfilled array from passing for real quantiles.
Ref quantiles(const live::Spread& s) {
    if (!s.exact) return Ref::borrow(Py_None);
    return Ref::steal(int_list(std::vector<std::int64_t>(s.quantiles, s.quantiles + 3)));
}

}  // namespace

PyObject* live_chance_report(PyObject* m, double probability, double error_bound,
                             std::int64_t states, std::int64_t largest) {
    Ref d = Ref::steal(PyDict_New());
    if (!d || !put(m, d.get(), Key::native, Ref::borrow(Py_True)) ||
        !put_double(m, d.get(), Key::probability, probability) ||
        !put_double(m, d.get(), Key::error_bound, error_bound) ||
        !put(m, d.get(), Key::states, Ref::steal(PyLong_FromLongLong(states))) ||
        !put(m, d.get(), Key::largest, Ref::steal(PyLong_FromLongLong(largest))))
        return nullptr;
    return d.release();
}

PyObject* live_analysis_report(PyObject* m, double probability, double error_bound,
                               std::int64_t states, std::int64_t largest, const live::Flow& f,
                               const live::Spread& spread) {
    // The Ref owns the dict until release(), so a failed put below frees the half-built answer.
    Ref d = Ref::steal(live_chance_report(m, probability, error_bound, states, largest));
    if (!d || !put(m, d.get(), Key::ends, pairs(f.ends)) ||
        !put(m, d.get(), Key::kinds, kinds(f)) || !put(m, d.get(), Key::results, results(f)) ||
        !put_double(m, d.get(), Key::wagered, f.wagered) ||
        !put_double(m, d.get(), Key::spins, f.spins) ||
        !put_double(m, d.get(), Key::progressions, f.progressions) ||
        !put(m, d.get(), Key::counts, Ref::steal(int_list(spread.counts))) ||
        !put(m, d.get(), Key::quantiles, quantiles(spread)))
        return nullptr;
    return d.release();
}

PyObject* live_over_cap(PyObject* m, std::int64_t states) {
    Ref d = Ref::steal(not_native(m, "over cap"));
    if (!d || !put(m, d.get(), Key::states, Ref::steal(PyLong_FromLongLong(states))))
        return nullptr;
    return d.release();
}

}  // namespace qx
