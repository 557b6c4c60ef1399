// The state of one live session and the table steps that both betting modes
// share. Everything here lives in the frame of one Quadrill_Strategy call;
// nothing survives it.
//
// Each step returns false (or -1) with the Python exception set; callers
// propagate at once, so any failure ends the session without a report.
#pragma once

#include "../corners.h"
#include "../pyops.h"

#include <initializer_list>

namespace qd {
namespace live {

struct Session {
    PyObject* m = nullptr;  // the Quadrill module (self of the call)

    // Arguments, held with references of our own for the whole call.
    Ref casino, table, currency, base_unit, initial_balance, goal, max_loss;
    Ref number;  // the pause settings list [pause, minutes, mode]
    Ref to_addr, version, live_stats_arg;
    bool live_stats = false;  // truth of live_stats_arg, taken at set-up

    Ref start;  // wall-clock time at entry
    Ref balance;
    long long spin = 1;  // one more than the number of results read
    Ref spins, balances;
    Ref max_bets, max_corner;
    Ref screen_width, screen_height;

    long long level = 1;
    bool session = false;  // a progression is running: keep the corners
    bool i_passed = false;
    Ref last_balance;
    Ref bet_amount;
    bool difference_applied = false;
    bool pause_possibility = false;
    long long level_pause = 1;
    bool can_i_double = false;

    Ref live_graph;  // only with live statistics
    Corners corners;
    Ref result;  // winning number during play, result text at the end
    Ref difference, partial_amount;
};

// Set-up: settings, rounding, table limits, screen, light-screen wait and
// the first graph point.
bool setup(Session& s);
bool play_aggressive(Session& s);
bool play_conservative(Session& s);
bool session_end(Session& s);

// ---- shared steps -------------------------------------------------------

// time.sleep(seconds), with `time` looked up in the module at each sleep.
bool sleep_for(Session& s, double seconds);
bool sleep_obj(Session& s, PyObject* seconds);

// casino == "Stake_us"; table == text.
int casino_is_stake_us(Session& s);
int table_is(Session& s, const char* name);

// round(base_unit, 2) and round(k * base_unit, 2).
Ref unit(Session& s);
Ref units_of(Session& s, long k);

// number[index], read afresh each time.
Ref setting(Session& s, long index);

// can_I_bet(casino, table) as a truth value.
int round_opening(Session& s);
bool progress_point(Session& s);
bool centre_double_click(Session& s);
// 1 when the bet must not be placed (the session stops), 0 to go on.
int limit_check(Session& s, long k);
bool chip_placement(Session& s, PyObject* amount, const int* corners, int ncorners);
// Corner indexes (0-based) for chip_placement.
extern const int kFirstFour[4];
extern const int kFifth[1];
extern const int kSixth[1];
// bet_amount = k * round(base_unit, 2)
bool stake_of_units(Session& s, long k);
bool repeat_press(Session& s);
bool settle_delay(Session& s);
bool double_press(Session& s);
bool stake_extra(Session& s);  // the additional wait on Stake_us
bool stake_deduction(Session& s);
// 1 when a result was read into s.result, 0 when not.
int result_wait(Session& s);
// balance += round(m * base_unit, 2) for a whole multiple m (may be big).
bool payout(Session& s, PyObject* m);
bool payout_units(Session& s, long m);
bool set_last_balance(Session& s);
bool graph_refresh(Session& s);

// The loop of a betting mode, one iteration per betting window: while the
// balance is below initial_balance + goal, draw corners when no progression
// runs, open the round (progress point, centre double-click, pause when
// due, the mode's bet), then wait for the result and book it. `place_bet`
// answers -1 (error), 0 (a limit check stopped the session) or 1 (placed);
// `book` applies a result read. The graph is refreshed after booking in
// the Aggressive mode and after the bet in the Conservative one.
enum class Refresh { after_booking, after_bet };
bool play_rounds(Session& s, int (*place_bet)(Session&), bool (*book)(Session&),
                 Refresh refresh);
bool graph_update(Session& s, PyObject* label, PyObject* stake);
bool anti_idle_bet(Session& s);
// 2 ** (level - 1) as a Python int.
Ref power_of_level(Session& s);
// 1 when a pause is due before this bet.
int pause_due(Session& s);
// The pause, its countdown and the re-sync after it.
bool take_pause(Session& s);
// Ctrl-C ends a polling loop promptly.
bool check_signals();

// A new list of the given items (each gets a reference of the list's own).
Ref list_of(std::initializer_list<PyObject*> items);

// `a, b = value` with the interpreter's messages.
bool unpack2(PyObject* value, Ref& a, Ref& b);
// The number of passes of `for _ in range(count)`.
bool range_count(PyObject* count, long long& out);
// click_at_base_unit for the chip value, with the session's balances.
bool select_chip(Session& s, PyObject* chip);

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
