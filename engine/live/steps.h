// The table steps of a betting round that both modes share, in the order a
// round uses them, and the bookings of a result. Host calls go through
// host.h, looked up at each call.
#pragma once

#include "helpers.h"
#include "session.h"

namespace qd {
namespace live {

// can_I_bet(casino, table) as a truth value.
int round_opening(Session& s);
int progress_point(Session& s);
int centre_double_click(Session& s);

// 1 when a pause is due before this bet. The pause itself, its countdown
// and the re-sync after it.
int pause_due(Session& s);
int take_pause(Session& s);

// Decides, with the fresh bet_amount and `corners` active corners, whether
// the bet may be placed (go_on) or the session must stop.
Bet limit_check(Session& s, long corners);
// bet_amount = units * round(base_unit, 2)
int stake_of_units(Session& s, long units);

// Chips worth `amount` on `count` of the drawn corners from index `first`
// (0-based), one chip per corner per pass.
int chip_placement(Session& s, PyObject* amount, int first, int count);
// click_at_base_unit for the chip value, with the session's balances.
int select_chip(Session& s, PyObject* chip);
int repeat_press(Session& s);
int settle_delay(Session& s);
int double_press(Session& s);
int stake_extra(Session& s);  // the additional wait on Stake_us
int stake_deduction(Session& s);
// balance = round(balance + amount, 2)
int credit(Session& s, PyObject* amount);

// 1 when a result was read into s.result, 0 when not.
int result_wait(Session& s);
// balance += round(m * base_unit, 2) for a whole multiple m (may be big).
int payout(Session& s, PyObject* m);
int payout_units(Session& s, long m);
int set_last_balance(Session& s);
int set_difference(Session& s);  // difference = last_balance - balance

int graph_update(Session& s, PyObject* label, PyObject* stake);
int graph_refresh(Session& s);
int anti_idle_bet(Session& s);

// `for chip, count in mapping.items():` select the chip, then place(times)
// puts its `count` chips (0, or -1 with an exception set). The mapping's
// own order is kept.
template <class Place>
int each_chip(Session& s, PyObject* mapping, Place place) {
    Ref items = call_method(s.m, mapping, Name::items);
    if (!items) return -1;
    Ref it = Ref::steal(PyObject_GetIter(items.get()));
    if (!it) return -1;
    for (;;) {
        Ref item = py::next(it.get());
        if (!item) return PyErr_Occurred() ? -1 : 0;
        Ref chip, count;
        if (unpack2(item.get(), chip, count) < 0) return -1;
        if (select_chip(s, chip.get()) < 0) return -1;
        long long times = 0;
        if (range_count(count.get(), times) < 0) return -1;
        if (place(times) < 0) return -1;
    }
}

}  // namespace live
}  // namespace qd
