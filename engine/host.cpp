#include "host.h"

#include "pyops.h"

namespace qd {
namespace host {

namespace {

// Spinwright.<name>, looked up afresh.
Ref op(O m, Name id) { return module_attr(m, Name::Spinwright, id); }

template <class... A>
Ref call_op(O m, Name id, A... args) {
    Ref fn = op(m, id);
    if (!fn) return Ref();
    return call(fn.get(), args...);
}

}  // namespace

Ref max_bets(O m, O c, O t) { return call_op(m, Name::max_bets, c, t); }
Ref is_light(O m, O c, O t) { return call_op(m, Name::is_light, c, t); }
Ref mute(O m, O c, O t) { return call_op(m, Name::mute, c, t); }
Ref speak_message(O m) { return call_op(m, Name::speak_message); }
Ref can_I_bet(O m, O c, O t) { return call_op(m, Name::can_I_bet, c, t); }
Ref bet_time_closed(O m, O c, O t) { return call_op(m, Name::bet_time_closed, c, t); }
Ref click_at(O m, O x, O y) { return call_op(m, Name::click_at, x, y); }
Ref get_base_units(O m, O c, O t, O cur) { return call_op(m, Name::get_base_units, c, t, cur); }
Ref click_at_base_unit(O m, O c, O t, O cur, O unit, O bal, O ib, O ver) {
    return call_op(m, Name::click_at_base_unit, c, t, cur, unit, bal, ib, ver);
}
Ref find_best_combination(O m, O c, O t, O cur, O amount, O ver) {
    return call_op(m, Name::find_best_combination, c, t, cur, amount, ver);
}
Ref click_on_square(O m, O c, O t, O n) { return call_op(m, Name::click_on_square, c, t, n); }
Ref click_at_repeat(O m, O c, O t, O ib, O ver) {
    return call_op(m, Name::click_at_repeat, c, t, ib, ver);
}
Ref click_at_double(O m, O c, O t, O ib, O ver) {
    return call_op(m, Name::click_at_double, c, t, ib, ver);
}
Ref click_on_black(O m, O c, O t) { return call_op(m, Name::click_on_black, c, t); }
Ref click_at_undo(O m, O c, O t, O bal, O ib) {
    return call_op(m, Name::click_at_undo, c, t, bal, ib);
}
Ref result_check(O m, O c, O t) {
    Ref one = from_long(1);
    if (!one) return Ref();
    return call_op(m, Name::result_check, c, t, one.get());
}
Ref format_time(O m, O seconds) { return call_op(m, Name::format_time, seconds); }
Ref save_balance(O m, O list) { return call_op(m, Name::save_balance, list); }
Ref save_data(O m, O record) { return call_op(m, Name::save_data, record); }

Ref send_email(O m, O c, O t, O to_addr, O result, O cur, O bu, O ib, O bal,
               O goal, O total_time, O strategy, O from_addr) {
    Ref fn = op(m, Name::send_email);
    if (!fn) return Ref();
    PyObject* argv[] = {c, t, to_addr, result, cur, bu, ib, bal, goal, total_time,
                        strategy, from_addr};
    return Ref::steal(PyObject_Vectorcall(fn.get(), argv, 11, state(m).kwnames_from_addr));
}

Ref new_live_graph(O m, O initial_balance) {
    Ref cls = module_attr(m, Name::Live_Graph, Name::LiveGraph);
    if (!cls) return Ref();
    Ref title = from_str("Live Stats");
    Ref name = from_str("Quadrill");
    Ref icon = from_str("assets/Spinwright_logo.ico");
    if (!title || !name || !icon) return Ref();
    return call(cls.get(), title.get(), name.get(), icon.get(), initial_balance);
}

Ref update_graph(O g, O label, O spins, O balances, O stake) {
    return py::call_method(g, "update_graph", label, spins, balances, stake);
}
Ref keep_alive(O g) { return py::call_method(g, "keep_alive"); }
Ref run(O g) { return py::call_method(g, "run"); }

}  // namespace host
}  // namespace qd
