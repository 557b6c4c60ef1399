/*
 * Forwards each host operation to Python: the callable is fetched by name, called with the
 * caller's objects, and its result handed back as a Ref. Most operations go through call_op, which
 * looks the callable up on Spinwright. send_email makes its own vectorcall because it passes a
 * keyword, and the live graph is built from a class found under Live_Graph, then driven through
 * methods on the instance. No state is kept here between calls, and an empty Ref at any step ends
 * the operation with the Python exception still pending.
 */
#include "host.h"

#include "pyops.h"

namespace qd {
namespace host {

namespace {

// Spinwright.<name>, looked up afresh.
Ref op(PyObject* m, Name id) { return module_attr(m, Name::Spinwright, id); }

// The pack holds borrowed pointers, so the caller must keep every argument alive until the call
// returns. An empty pack gives a call without arguments, as speak_message needs.
template <class... A>
Ref call_op(PyObject* m, Name id, A... args) {
    // Holding this reference keeps the callable alive even if the call itself rebinds the name on
    // Spinwright.
    Ref fn = op(m, id);
    if (!fn) return Ref();
    return call(fn.get(), args...);
}

}  // namespace

Ref max_bets(PyObject* m, PyObject* c, PyObject* t) { return call_op(m, Name::max_bets, c, t); }
Ref is_light(PyObject* m, PyObject* c, PyObject* t) { return call_op(m, Name::is_light, c, t); }
Ref mute(PyObject* m, PyObject* c, PyObject* t) { return call_op(m, Name::mute, c, t); }
Ref speak_message(PyObject* m) { return call_op(m, Name::speak_message); }
Ref can_I_bet(PyObject* m, PyObject* c, PyObject* t) { return call_op(m, Name::can_I_bet, c, t); }
Ref bet_time_closed(PyObject* m, PyObject* c, PyObject* t) {
    return call_op(m, Name::bet_time_closed, c, t);
}
Ref click_at(PyObject* m, PyObject* x, PyObject* y) { return call_op(m, Name::click_at, x, y); }
Ref get_base_units(PyObject* m, PyObject* c, PyObject* t, PyObject* cur) {
    return call_op(m, Name::get_base_units, c, t, cur);
}
// Every parameter is a plain PyObject*, so the compiler cannot catch two swapped arguments. The
// balance goes before the initial balance, as in click_at_undo.
Ref click_at_base_unit(PyObject* m, PyObject* c, PyObject* t, PyObject* cur, PyObject* unit,
                       PyObject* bal, PyObject* ib, PyObject* ver) {
    return call_op(m, Name::click_at_base_unit, c, t, cur, unit, bal, ib, ver);
}
Ref find_best_combination(PyObject* m, PyObject* c, PyObject* t, PyObject* cur, PyObject* amount,
                          PyObject* ver) {
    return call_op(m, Name::find_best_combination, c, t, cur, amount, ver);
}
Ref click_on_square(PyObject* m, PyObject* c, PyObject* t, PyObject* n) {
    return call_op(m, Name::click_on_square, c, t, n);
}
Ref click_at_repeat(PyObject* m, PyObject* c, PyObject* t, PyObject* ib, PyObject* ver) {
    return call_op(m, Name::click_at_repeat, c, t, ib, ver);
}
Ref click_at_double(PyObject* m, PyObject* c, PyObject* t, PyObject* ib, PyObject* ver) {
    return call_op(m, Name::click_at_double, c, t, ib, ver);
}
Ref click_on_black(PyObject* m, PyObject* c, PyObject* t) {
    return call_op(m, Name::click_on_black, c, t);
}
Ref click_at_undo(PyObject* m, PyObject* c, PyObject* t, PyObject* bal, PyObject* ib) {
    return call_op(m, Name::click_at_undo, c, t, bal, ib);
}
Ref result_check(PyObject* m, PyObject* c, PyObject* t) {
    // The int is owned here and must outlive the call, since call_op receives only its borrowed
    // pointer.
    Ref one = from_long(1);
    if (!one) return Ref();
    return call_op(m, Name::result_check, c, t, one.get());
}
Ref format_time(PyObject* m, PyObject* seconds) { return call_op(m, Name::format_time, seconds); }
Ref save_balance(PyObject* m, PyObject* list) { return call_op(m, Name::save_balance, list); }
Ref save_data(PyObject* m, PyObject* record) { return call_op(m, Name::save_data, record); }

Ref send_email(PyObject* m, PyObject* c, PyObject* t, PyObject* to_addr, PyObject* result,
               PyObject* cur, PyObject* bu, PyObject* ib, PyObject* bal, PyObject* goal,
               PyObject* total_time, PyObject* strategy, PyObject* from_addr) {
    Ref fn = op(m, Name::send_email);
    if (!fn) return Ref();
    // Eleven positional values come first, then the value of the single keyword. Vectorcall
    // requires this order, with keyword values directly after the positional ones.
    PyObject* argv[] = {c,  t,   to_addr, result,     cur,      bu,
                        ib, bal, goal,    total_time, strategy, from_addr};
    // The count of 11 leaves out from_addr, which is matched to the name in the kwnames tuple.
    // Adding a positional argument means raising this count too.
    return Ref::steal(PyObject_Vectorcall(fn.get(), argv, 11, state(m).kwnames_from_addr));
}

Ref new_live_graph(PyObject* m, PyObject* initial_balance) {
    // The class is looked up before the strings are made, so a failed lookup returns at once.
    Ref cls = module_attr(m, Name::Live_Graph, Name::LiveGraph);
    if (!cls) return Ref();
    Ref title = from_str("Live Stats");
    if (!title) return Ref();
    Ref name = from_str("Quadrill");
    if (!name) return Ref();
    Ref icon = from_str("assets/Spinwright_logo.ico");
    if (!icon) return Ref();
    return call(cls.get(), title.get(), name.get(), icon.get(), initial_balance);
}

// The method is taken from the graph passed in, so rebinding Live_Graph later does not affect a
// graph that already exists.
Ref update_graph(PyObject* m, PyObject* g, PyObject* label, PyObject* spins, PyObject* balances,
                 PyObject* stake) {
    return call_method(m, g, Name::update_graph, label, spins, balances, stake);
}
Ref keep_alive(PyObject* m, PyObject* g) { return call_method(m, g, Name::keep_alive); }
Ref run(PyObject* m, PyObject* g) { return call_method(m, g, Name::run); }

}  // namespace host
}  // namespace qd
