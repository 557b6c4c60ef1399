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
bool progress_point(Session& s);
bool centre_double_click(Session& s);

// 1 when a pause is due before this bet. The pause itself, its countdown
// and the re-sync after it.
int pause_due(Session& s);
bool take_pause(Session& s);

// Decides, with the fresh bet_amount and `corners` active corners, whether
// the bet may be placed: 1 when the session must stop, 0 to go on.
int limit_check(Session& s, long corners);
// bet_amount = units * round(base_unit, 2)
bool stake_of_units(Session& s, long units);

// Chips worth `amount` on `count` of the drawn corners from index `first`
// (0-based), one chip per corner per pass.
bool chip_placement(Session& s, PyObject* amount, int first, int count);
// click_at_base_unit for the chip value, with the session's balances.
bool select_chip(Session& s, PyObject* chip);
bool repeat_press(Session& s);
bool settle_delay(Session& s);
bool double_press(Session& s);
bool stake_extra(Session& s);  // the additional wait on Stake_us
bool stake_deduction(Session& s);
// balance = round(balance + amount, 2)
bool credit(Session& s, PyObject* amount);

// 1 when a result was read into s.result, 0 when not.
int result_wait(Session& s);
// balance += round(m * base_unit, 2) for a whole multiple m (may be big).
bool payout(Session& s, PyObject* m);
bool payout_units(Session& s, long m);
bool set_last_balance(Session& s);
bool set_difference(Session& s);  // difference = last_balance - balance

bool graph_update(Session& s, PyObject* label, PyObject* stake);
bool graph_refresh(Session& s);
bool anti_idle_bet(Session& s);

// `for chip, count in mapping.items():` select the chip, then place(times)
// puts its `count` chips. The mapping's own order is kept.
template <class Place>
bool each_chip(Session& s, PyObject* mapping, Place place) {
    Ref items = Ref::steal(PyObject_CallMethod(mapping, "items", nullptr));
    if (!items) return false;
    Ref it = Ref::steal(PyObject_GetIter(items.get()));
    if (!it) return false;
    for (;;) {
        Ref item = py::next(it.get());
        if (!item) return !PyErr_Occurred();
        Ref chip, count;
        if (!unpack2(item.get(), chip, count)) return false;
        if (!select_chip(s, chip.get())) return false;
        long long times = 0;
        if (!range_count(count.get(), times)) return false;
        if (!place(times)) return false;
    }
}

}  // namespace live
}  // namespace qd
