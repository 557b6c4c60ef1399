/*
 * Builds the Python dicts for the cent-based solver: a refusal with its reason, a session already
 * at its target, a solved one, and a size estimate made before any solving. The two native answers
 * share base_report and add the analysis through put_analysis, so their fields stay alike. A Ref
 * owns each dict while it is filled and is released only on success; a failure on the way drops
 * the partial dict and returns null with the exception set.
 */
#include "report.h"

#include <algorithm>

#include "common/ref.h"
#include "progression.h"
#include "state.h"

namespace qx {
namespace {

using py::Ref;

// d[key] = value, the key this module's own (state.h).
class Dict {
public:
    // Borrows both pointers, so the Ref that owns the dict must outlive this wrapper.
    Dict(PyObject* module, PyObject* d) : m_(module), d_(d) {}
    bool put(Key k, Ref value) const {
        return value && PyDict_SetItem(d_, key(m_, k), value.get()) == 0;
    }
    bool put_double(Key k, double x) const { return put(k, Ref::steal(PyFloat_FromDouble(x))); }
    bool put_int(Key k, long long x) const { return put(k, Ref::steal(PyLong_FromLongLong(x))); }

private:
    PyObject* m_;
    PyObject* d_;
};

// [(final balance in cents, chance), ...]
Ref ends_list(const std::vector<std::pair<std::int64_t, double>>& ends) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(ends.size())));
    if (!list) return list;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        Ref item = Ref::steal(
            Py_BuildValue("(Ld)", static_cast<long long>(ends[k].first), ends[k].second));
        if (!item) return Ref();
        // The list takes over the item's reference, so the Ref must give it up here.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), item.release());
    }
    return list;
}

// The fields every native answer has.
Ref base_report(PyObject* m, const qd::native::Plans& plans, double probability, double error_bound,
                long long starts, long long nodes) {
    Ref d = Ref::steal(PyDict_New());
    if (!d) return d;
    const Dict out(m, d.get());
    if (!out.put(Key::native, Ref::borrow(Py_True)) ||
        !out.put_double(Key::probability, probability) ||
        !out.put_double(Key::error_bound, error_bound) || !out.put_int(Key::starts, starts) ||
        !out.put_int(Key::nodes, nodes) ||
        !out.put(Key::int_balance, Ref::borrow(plans.d.round_balance ? Py_False : Py_True)))
        return Ref();
    return d;
}

// A list that could not be built arrives as a null Ref, which put turns into false, and the &&
// skips the remaining fields.
bool put_analysis(const Dict& out, const Analysis& a) {
    return out.put(Key::ends, ends_list(a.ends)) && out.put_double(Key::goal, a.goal) &&
           out.put_double(Key::wagered, a.wagered) && out.put_double(Key::rounds, a.rounds) &&
           out.put_double(Key::progressions, a.progressions);
}

}  // namespace

PyObject* not_native(PyObject* m, const char* reason) {
    Ref d = Ref::steal(PyDict_New());
    if (!d) return nullptr;
    const Dict out(m, d.get());
    if (!out.put(Key::native, Ref::borrow(Py_False)) ||
        !out.put(Key::reason, Ref::steal(PyUnicode_FromString(reason))))
        return nullptr;
    return d.release();
}

// Nothing is left to play, so the answer needs no sweep: chance 1 with no error, no starts or
// nodes, and the first balance as the single end. The expected stakes, spins and progressions keep
// their zeros.
PyObject* reached_at_once(PyObject* m, const qd::native::Plans& plans) {
    Ref d = base_report(m, plans, 1.0, 0.0, 0, 0);
    Analysis a;
    a.ends.push_back({plans.c.start, 1.0});
    a.goal = 1.0;
    if (!d || !put_analysis(Dict(m, d.get()), a)) return nullptr;
    return d.release();
}

PyObject* solved_report(PyObject* m, const qd::native::Plans& plans, const Solved& s) {
    Ref d = base_report(m, plans, s.chance.probability, s.chance.error_bound, s.starts,
                        static_cast<long long>(s.nodes.size()));
    // Without an analysis its keys are left out, so a caller never sees the default zeros as
    // results.
    if (!d || (s.analysed && !put_analysis(Dict(m, d.get()), s.analysis))) return nullptr;
    return d.release();
}

// Bounds before the work: the starts below the target (in cents, the
// lattice step being unknown yet), the nodes of the tree (no level has
// more than twice the nodes of the one before, the deepest being the last
// whose least gap still fits above the floor), and from them the memory
// and the count of multiply-adds of the sweeps.
PyObject* size_report(PyObject* m, const qd::native::CentsPlan& c) {
    namespace pg = qd::progression;
    // `highest` is the last balance still below the target. A start of 10000 and a target of 12000
    // cents give 2000 starts; a start past the target gives 0.
    const std::int64_t highest = c.target - 1,
                       starts = std::max<std::int64_t>(0, c.target - c.start);
    std::int64_t gap = c.paid[1] + c.paid[2] + c.paid[3];
    // Doubles, since a count that doubles at each level could outgrow an integer. Three levels let
    // in give 3 + 1 + 2 + 4 = 10 nodes.
    double nodes = 3, widest = 0, level_nodes = 1;
    for (int level = pg::kFirstDoublingLevel; level <= c.top; ++level) {
        if (level > pg::kFirstDoublingLevel) gap = c.paid[level - 1] + 1;
        // Even the highest balance cannot hold this level's least gap above its floor, so the
        // count ends here and `widest` keeps the payout of the last level let in.
        if (c.floor_at[level] + gap > highest) break;
        nodes += level_nodes;
        level_nodes *= 2;
        widest = double(c.payout[level]);
    }
    const double below = double(std::max<std::int64_t>(0, c.start - c.floor_at[1])) + widest;
    // Bytes for the nodes plus 8 for each double: two arrays over the starts and one over the
    // balances below, each widened by the largest payout.
    const double bytes = nodes * 240 + 8.0 * (2.0 * (double(starts) + widest) + below);
    Ref d = Ref::steal(PyDict_New());
    if (!d) return nullptr;
    const Dict out(m, d.get());
    // With 2000 starts and 10 nodes, the work comes to 3 * 2000 * 10 = 60000.
    if (!out.put_int(Key::starts, starts) || !out.put_double(Key::nodes, nodes) ||
        !out.put_double(Key::bytes, bytes) ||
        !out.put_double(Key::work, 3.0 * double(starts) * nodes))
        return nullptr;
    return d.release();
}

// Returns a new reference the caller must own, which the live reports do by wrapping it in
// Ref::steal.
PyObject* int_list(const std::vector<std::int64_t>& values) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
    if (!list) return nullptr;
    for (std::size_t k = 0; k < values.size(); ++k) {
        Ref item = Ref::steal(PyLong_FromLongLong(static_cast<long long>(values[k])));
        if (!item) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), item.release());
    }
    return list.release();
}

}  // namespace qx
