// The state of one live session and its phases. Everything here lives in
// the frame of one Quadrill_Strategy call; nothing survives it. Every step
// is the host call or Python operation of the session, in its order.
//
// A step of the session returns an int: -1 with the Python exception set,
// else 0, or a step's own answer (1 for yes); callers propagate -1 at
// once, so any failure ends the session without a report and without
// another host call.
#pragma once

#include "corners.h"
#include "pyops.h"

namespace qd {
namespace live {

struct Session {
    PyObject* m = nullptr;  // the Quadrill module (self of the call)

    // Arguments, held with references of our own for the whole call.
    Ref casino, table, currency, base_unit, initial_balance, goal, max_loss;
    // The `number` argument: after set-up always the pause settings list
    // [pause interval, pause minutes, mode text], read by index.
    Ref pause_settings;
    Ref to_addr, version, live_stats_arg;
    bool live_stats = false;  // truth of live_stats_arg, taken at set-up

    Ref start;  // wall-clock time at entry
    Ref balance;
    long long spin = 1;  // one more than the number of results read
    Ref spins, balances;
    Ref max_bets, max_corner;
    Ref screen_width, screen_height;

    long long level = 1;
    bool in_progression = false;  // a progression runs: keep the corners
    bool i_passed = false;        // a six-corner result was booked in this progression
    Ref last_balance;             // the break-even mark of the progression
    Ref bet_amount;
    bool difference_applied = false;  // the last recovery bet was partial
    bool pause_possibility = false;   // the last result booked was a loss
    long long level_pause = 1;        // 1 + the losses of this progression
    bool can_i_double = false;

    Ref live_graph;  // only with live statistics
    Corners corners;
    Ref result;  // winning number during play, result text at the end
    Ref difference, partial_amount;
};

// What a bet tells the round loop:
//   error  a Python exception is set: the session ends with it at once;
//   go_on  the bet is placed, or there was none to place: the round
//          carries on;
//   stop   a limit check refused the bet: nothing of it was clicked or
//          booked, bet_amount holds the refused stake, and the session goes
//          to its end in order (no failure).
enum class Bet { error, go_on, stop };

// A step of a bet that only succeeds or fails (0, or -1 with an exception
// set), as the bet's outcome.
inline Bet bet_step(int status) { return status < 0 ? Bet::error : Bet::go_on; }

// Set-up: settings, rounding, table limits, screen, light-screen wait and
// the first graph point.
int setup(Session& s);
// Set-up's pause settings from the settings file (when `number` is 0).
int settings_from_file(Session& s);
int play_aggressive(Session& s);
int play_conservative(Session& s);
int session_end(Session& s);

// The loop of a betting mode, one iteration per betting window: while the
// balance is below initial_balance + goal, draw corners when no progression
// runs, open the round (progress point, centre double-click, pause when
// due, the mode's bet), then wait for the result and book it. `place_bet`
// places the bet of the current level; `book` applies a result read. The
// graph is refreshed after booking in the Aggressive mode and after the
// bet in the Conservative one.
enum class Refresh { after_booking, after_bet };
int play_rounds(Session& s, Bet (*place_bet)(Session&), int (*book)(Session&), Refresh refresh);

}  // namespace live
}  // namespace qd
