// The table steps of one betting round, shared by both modes. Host calls
// go through host.h (looked up at each call), every sleep through the
// module's `time`, and every amount is Python arithmetic so an int base
// unit stays an int in what the host receives.
#include "session.h"

#include "../host.h"
#include "../pyops.h"

namespace qd {
namespace live {

// Runs the Python handlers of signals that have arrived. A handler that raises, as the default one
// for Ctrl-C does, makes this false with its exception left set.
bool check_signals() { return PyErr_CheckSignals() == 0; }

bool sleep_obj(Session& s, PyObject* seconds) {
    Ref fn = module_attr(s.m, Name::time, Name::sleep);
    if (!fn) return false;
    // What sleep returns is dropped; only an exception counts as failure.
    return static_cast<bool>(call(fn.get(), seconds));
}

bool sleep_for(Session& s, double seconds) {
    Ref v = from_double(seconds);
    return v && sleep_obj(s, v.get());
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

Ref unit(Session& s) { return round2(s.m, s.base_unit.get()); }

// Multiplies first and rounds once. With a base unit of 0.125 and k = 4 this gives 0.5, while
// stake_of_units rounds the unit to 0.12 first and reaches 0.48, so the two are not
// interchangeable.
Ref units_of(Session& s, long k) {
    Ref kk = from_long(k);
    if (!kk) return Ref();
    Ref v = mul(kk.get(), s.base_unit.get());
    if (!v) return Ref();
    return round2(s.m, v.get());
}

Ref setting(Session& s, long index) {
    Ref key = from_long(index);
    if (!key) return Ref();
    return Ref::steal(PyObject_GetItem(s.number.get(), key.get()));
}

// Assigns a and b only after exactly two items were read and a third fetch found the end. On
// failure both keep their old values and a Python exception is set.
bool unpack2(PyObject* value, Ref& a, Ref& b) {
    Ref it = Ref::steal(PyObject_GetIter(value));
    if (!it) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) &&
            Py_TYPE(value)->tp_iter == nullptr && !PySequence_Check(value)) {
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object",
                         Py_TYPE(value)->tp_name);
        }
        return false;
    }
    Ref got[2];
    for (int i = 0; i < 2; ++i) {
        got[i] = py::next(it.get());
        if (!got[i]) {
            if (PyErr_Occurred()) return false;
            PyErr_Format(PyExc_ValueError,
                         "not enough values to unpack (expected 2, got %d)", i);
            return false;
        }
    }
    Ref extra = py::next(it.get());
    if (extra) {
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        return false;
    }
    if (PyErr_Occurred()) return false;
    a = std::move(got[0]);
    b = std::move(got[1]);
    return true;
}

Ref list_of(std::initializer_list<PyObject*> items) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!list) return Ref();
    Py_ssize_t i = 0;
    // The list takes over one reference per item, so each item needs a new one here; the caller's
    // references stay the caller's.
    for (PyObject* v : items) PyList_SET_ITEM(list.get(), i++, Py_NewRef(v));
    return list;
}

bool range_count(PyObject* count, long long& out) {
    // range() takes any object with __index__ and refuses the rest with
    // this same TypeError.
    Ref n = Ref::steal(PyNumber_Index(count));
    if (!n) return false;
    long long v = PyLong_AsLongLong(n.get());
    if (v == -1 && PyErr_Occurred()) return false;
    // A negative count becomes 0 passes. A count too large for long long has already failed above
    // with OverflowError.
    out = v < 0 ? 0 : v;
    return true;
}

int round_opening(Session& s) {
    Ref open = host::can_I_bet(s.m, s.casino.get(), s.table.get());
    if (!open) return -1;
    return truth(open.get());
}

// The x value is the number of results counted so far, so the first point lies at 0. Balances and
// spins grow together and pair up by index. Two openings with no result between them add two
// points with the same x.
bool progress_point(Session& s) {
    Ref x = from_long(s.spin - 1);
    if (!x) return false;
    return PyList_Append(s.spins.get(), x.get()) == 0 &&
           PyList_Append(s.balances.get(), s.balance.get()) == 0;
}

bool centre_double_click(Session& s) {
    // True division: an odd screen size gives a fractional centre.
    Ref two = from_long(2);
    if (!two) return false;
    for (int i = 0; i < 2; ++i) {
        Ref x = truediv(s.screen_width.get(), two.get());
        if (!x) return false;
        Ref y = truediv(s.screen_height.get(), two.get());
        if (!y) return false;
        if (!host::click_at(s.m, x.get(), y.get())) return false;
        // The short sleep separates the two clicks; none follows the second.
        if (i == 0 && !sleep_for(s, 0.01)) return false;
    }
    return true;
}

// Answers 1 to refuse the bet, 0 to allow it. With an initial balance of 120, a max_loss of 40, a
// balance of 100 and a bet of 30, 70 would be left, below the floor of 80, so it is refused;
// landing exactly on 80 passes. Then the bet is split over k corners: 10 over 4 is 2.5 each,
// refused only when above max_corner. k must not be 0, or the division raises.
int limit_check(Session& s, long k) {
    // Loss limit first; the corner limit is consulted only when it passes.
    Ref after = sub(s.balance.get(), s.bet_amount.get());
    if (!after) return -1;
    Ref floor = sub(s.initial_balance.get(), s.max_loss.get());
    if (!floor) return -1;
    int below = lt(after.get(), floor.get());
    // Covers both -1 for a failed comparison and 1 for a refusal.
    if (below != 0) return below;
    Ref kk = from_long(k);
    if (!kk) return -1;
    Ref per = truediv(s.bet_amount.get(), kk.get());
    if (!per) return -1;
    Ref per2 = round2(s.m, per.get());
    if (!per2) return -1;
    return gt(per2.get(), s.max_corner.get());
}

namespace {

}  // namespace

bool select_chip(Session& s, PyObject* chip) {
    return static_cast<bool>(host::click_at_base_unit(
        s.m, s.casino.get(), s.table.get(), s.currency.get(), chip, s.balance.get(),
        s.initial_balance.get(), s.version.get()));
}

// These are zero-based positions in s.corners.n, not table numbers: index 0 is the first corner
// drawn. chip_placement takes such an array together with its length.
const int kFirstFour[4] = {0, 1, 2, 3};
const int kFifth[1] = {4};
const int kSixth[1] = {5};

// Replaces bet_amount with k times the rounded unit. The old stake stays in place until the
// product exists, so a failure leaves it unchanged.
bool stake_of_units(Session& s, long k) {
    Ref kk = from_long(k);
    Ref u = unit(s);
    if (!kk || !u) return false;
    Ref v = mul(kk.get(), u.get());
    if (!v) return false;
    s.bet_amount = std::move(v);
    return true;
}

// Each count applies to every listed corner, so amount is the stake of one corner and not of the
// whole bet. A count of 2 with kFirstFour makes eight clicks. Going round the corners, rather than
// finishing one first, keeps them within one chip of each other at any moment.
bool chip_placement(Session& s, PyObject* amount, const int* corners, int ncorners) {
    Ref mapping = host::find_best_combination(s.m, s.casino.get(), s.table.get(),
                                              s.currency.get(), amount, s.version.get());
    if (!mapping) return false;
    // One chip per corner per pass: 1, 2, 3, 4, 1, 2, 3, 4, ...
    return each_chip(s, mapping.get(), [&](long long times) {
        for (long long t = 0; t < times; ++t) {
            for (int c = 0; c < ncorners; ++c) {
                if (!host::click_on_square(s.m, s.casino.get(), s.table.get(),
                                           s.corners.n[corners[c]].get()))
                    return false;
                if (!sleep_for(s, 0.01)) return false;
            }
        }
        return true;
    });
}

bool repeat_press(Session& s) {
    return static_cast<bool>(host::click_at_repeat(s.m, s.casino.get(), s.table.get(),
                                                   s.initial_balance.get(),
                                                   s.version.get()));
}

// The error test must come before the choice of delay, since -1 would otherwise count as a yes and
// sleep 0.5 seconds with an exception pending.
bool settle_delay(Session& s) {
    int stake = casino_is_stake_us(s);
    if (stake < 0) return false;
    return sleep_for(s, stake ? 0.5 : 0.2);
}

bool double_press(Session& s) {
    return static_cast<bool>(host::click_at_double(s.m, s.casino.get(), s.table.get(),
                                                   s.initial_balance.get(),
                                                   s.version.get()));
}

// Waits a further 0.4 seconds at Stake_us only; elsewhere it succeeds at once.
bool stake_extra(Session& s) {
    int stake = casino_is_stake_us(s);
    if (stake < 0) return false;
    return !stake || sleep_for(s, 0.4);
}

// Takes the rounded stake off the balance and leaves bet_amount itself as it was. The second
// rounding removes the residue of float subtraction: 0.3 - 0.1 gives 0.19999999999999998, which
// becomes 0.2. The balance is replaced only when every operation has succeeded.
bool stake_deduction(Session& s) {
    Ref stake = round2(s.m, s.bet_amount.get());
    if (!stake) return false;
    Ref b = sub(s.balance.get(), stake.get());
    if (!b) return false;
    Ref r = round2(s.m, b.get());
    if (!r) return false;
    s.balance = std::move(r);
    return true;
}

// Two host answers must both be yes, in this order: betting has closed, then it is open again. A
// no from either returns 0 with spin and result untouched, so the caller books nothing. Only after
// both is the spin counted and the result read.
int result_wait(Session& s) {
    Ref closed = host::bet_time_closed(s.m, s.casino.get(), s.table.get());
    if (!closed) return -1;
    int t = truth(closed.get());
    if (t <= 0) return t;
    Ref open = host::can_I_bet(s.m, s.casino.get(), s.table.get());
    if (!open) return -1;
    t = truth(open.get());
    if (t <= 0) return t;
    s.spin += 1;
    Ref result = host::result_check(s.m, s.casino.get(), s.table.get());
    if (!result) return -1;
    s.result = std::move(result);
    return 1;
}

// Credits m base units: with m = 3, a base unit of 0.5 and a balance of 10, the balance becomes
// 11.5. The win is rounded before it is added and the sum again after, so the balance stays at two
// decimals.
bool payout(Session& s, PyObject* m) {
    Ref won = mul(m, s.base_unit.get());
    if (!won) return false;
    Ref won2 = round2(s.m, won.get());
    if (!won2) return false;
    Ref b = add(s.balance.get(), won2.get());
    if (!b) return false;
    Ref r = round2(s.m, b.get());
    if (!r) return false;
    s.balance = std::move(r);
    return true;
}

bool payout_units(Session& s, long m) {
    Ref mm = from_long(m);
    return mm && payout(s, mm.get());
}

// Keeps a rounded copy of the present balance; later deductions and payouts replace s.balance and
// do not move this mark.
bool set_last_balance(Session& s) {
    Ref r = round2(s.m, s.balance.get());
    if (!r) return false;
    s.last_balance = std::move(r);
    return true;
}

// keep_alive runs only when the update succeeded, so the first failure is the one reported.
bool graph_update(Session& s, PyObject* label, PyObject* stake) {
    return host::update_graph(s.live_graph.get(), label, s.spins.get(), s.balances.get(),
                              stake) &&
           host::keep_alive(s.live_graph.get());
}

// Without live statistics there is no graph to reach, so this succeeds without doing anything and
// callers need not test for it.
bool graph_refresh(Session& s) {
    if (!s.live_stats) return true;
    Ref label = from_str("Quadrill");
    if (!label) return false;
    Ref stake = round2(s.m, s.bet_amount.get());
    if (!stake) return false;
    return graph_update(s, label.get(), stake.get());
}

// Clicks black and undoes it 0.2 seconds later. The session's balance and bet_amount are not
// changed, since the chip is not meant to stay.
bool anti_idle_bet(Session& s) {
    if (!host::click_on_black(s.m, s.casino.get(), s.table.get())) return false;
    if (!sleep_for(s, 0.2)) return false;
    return static_cast<bool>(host::click_at_undo(s.m, s.casino.get(), s.table.get(),
                                                 s.balance.get(),
                                                 s.initial_balance.get()));
}

// The doubling factor as a Python int of any size: level 1 gives 1, level 5 gives 16. The level
// must be at least 1, because a negative shift raises ValueError.
Ref power_of_level(Session& s) {
    Ref one = from_long(1);
    Ref shift = from_long(s.level - 1);
    if (!one || !shift) return Ref();
    return Ref::steal(PyNumber_Lshift(one.get(), shift.get()));
}

// Returns true for both orderly ends, the goal reached or place_bet answering 0, and false only
// with a Python exception set. A caller that must tell the two orderly ends apart has to look at
// the session's state.
bool play_rounds(Session& s, int (*place_bet)(Session&), bool (*book)(Session&),
                 Refresh refresh) {
    for (;;) {
        if (!check_signals()) return false;
        Ref target = add(s.initial_balance.get(), s.goal.get());
        if (!target) return false;
        // Reaching the target exactly is enough: from 100 with a goal of 20, the loop ends at 120.
        // The test comes before any bet, so a goal of 0 ends the session at once.
        int below = lt(s.balance.get(), target.get());
        if (below < 0) return false;
        if (!below) return true;

        if (!s.session && !corner_draw(s.m, s.corners)) return false;

        int t = round_opening(s);
        if (t < 0) return false;
        // When the table is not open, this pass adds no point and places no bet, but result_wait
        // still runs and a result it reads is still booked.
        if (t) {
            if (!progress_point(s) || !centre_double_click(s)) return false;
            // The pause comes before place_bet, so the countdown does not run with this round's
            // bet on the table. The due < 0 test comes first because -1 would also count as a yes.
            int due = pause_due(s);
            if (due < 0 || (due && !take_pause(s))) return false;
            int placed = place_bet(s);
            if (placed < 0) return false;
            if (placed == 0) return true;  // a limit stopped the session
            // Refreshing here shows the stake just placed; the other setting waits until book has
            // run, so it shows whatever stake book leaves in bet_amount.
            if (refresh == Refresh::after_bet && !graph_refresh(s)) return false;
        }

        int got = result_wait(s);
        if (got < 0) return false;
        // With 0 nothing is booked and the loop starts again from the signal check and the goal
        // test.
        if (got) {
            if (!book(s)) return false;
            if (refresh == Refresh::after_booking && !graph_refresh(s)) return false;
        }
    }
}

}  // namespace live
}  // namespace qd
