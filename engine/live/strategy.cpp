// Quadrill_Strategy: one live session on a real table, from the host's call
// to the report. Set-up, one mode loop (or none), session end.
#include "functions.h"
#include "pyops.h"
#include "helpers.h"
#include "session.h"

namespace qd {

namespace {

// The row of Quadrill_Strategy (functions.h).
constexpr const auto& strategy_sig = signature::Quadrill_Strategy;

// Plays the mode named by item 2 of the pause settings; any other text
// plays nothing.
int play_mode(live::Session& s) {
    Ref mode = live::setting(s, 2);
    if (!mode) return -1;
    Ref aggressive = from_str("Agressive");
    if (!aggressive) return -1;
    int t = eq(mode.get(), aggressive.get());
    if (t < 0) return -1;
    if (t) return live::play_aggressive(s);
    Ref conservative = from_str("Conservative");
    if (!conservative) return -1;
    t = eq(mode.get(), conservative.get());
    if (t < 0) return -1;
    if (!t) return 0;
    return live::play_conservative(s);
}

}  // namespace

PyObject* Quadrill_Strategy(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    auto a = py::bind(strategy_sig, args, nargs, kwnames);
    if (!a) return nullptr;

    live::Session s;
    s.m = module;
    s.casino = Ref::borrow(a[0]);
    s.table = Ref::borrow(a[1]);
    s.currency = Ref::borrow(a[2]);
    s.base_unit = Ref::borrow(a[3]);
    s.initial_balance = Ref::borrow(a[4]);
    s.goal = Ref::borrow(a[5]);
    s.max_loss = Ref::borrow(a[6]);
    s.pause_settings = Ref::borrow(a[7]);
    s.to_addr = Ref::borrow(a[8]);
    s.version = Ref::borrow(a[9]);
    s.live_stats_arg = Ref::borrow(a[10]);

    if (live::setup(s) < 0 || play_mode(s) < 0 || live::session_end(s) < 0) return nullptr;
    Py_RETURN_NONE;
}

}  // namespace qd
