// One exact Quadrill_Simulator session, in the steps of a round.
//
// Every step is the interpreter's own operation on the objects the caller
// passed, in the order the Python statements of the strategy perform them,
// so any numeric type behaves as it would in Python code and a seeded
// `random` sees the same draws. The names are those of the strategy.
#pragma once

#include "amounts.h"
#include "corners.h"
#include "native/point.h"
#include "pyops.h"

namespace qd {
namespace exact {

struct ExactSession {
    ExactSession(PyObject* module, PyObject* unit) : m(module), base_unit(unit), round(module) {}

    PyObject* m;
    PyObject* base_unit;  // as passed
    Round2 round;         // `round`, looked up once per session
    Ref range;            // `range`, looked up once per session
    Ref initial_balance, goal, max_loss, balance, last_balance;
    Ref bet_amount;  // none until the first stake
    long long level = 1;
    bool session = false;
    bool i_passed = false;
    bool can_i_double = false;  // read only once a spin at level 4 has set i_passed
    Corners corners;
};

// The set-up: the amounts rounded, the state at its start. 0, or -1 with an
// exception set.
int set_up(ExactSession& s, const Amounts& a);

// `balance < initial_balance + goal`, the target formed afresh: 1, 0, -1.
int below_target(const ExactSession& s);

// The stake of this round into bet_amount (kept from the last round where
// a win below the break-even mark repeats it). 0, or -1 with an exception set.
int stake(ExactSession& s);

// The floor test, `not balance - bet_amount < initial_balance - max_loss`:
// 1 the round is played, 0 the session ends, -1 error.
int floor_holds(const ExactSession& s);

// The rest of the round: the stake deducted, the spin, the outcome. 0, or -1
// with an exception set.
int settle(ExactSession& s);

// factor * 2 ** (level - 1), the units of a doubling level, as the int the
// interpreter's power and product give.
Ref doubling_units(int factor, long long level);

// The stake units of a level: 4, 8, 20, then 6 * 2 ** (level - 1).
Ref stake_units(long long level);

// round(payout_units * base_unit, 2): what a hit at `level` pays.
Ref payout_of(const ExactSession& s, long long level);

// The rounds, until the target is reached or the floor test ends the
// session: 1 target reached ("yes"), 0 not, -1 error.
int play_rounds(ExactSession& s);

// One whole session (session_play.cpp): 1 "yes", 0 "no", -1 error.
int play_session(PyObject* m, const Amounts& a);

// The rest of a session that the native path began and handed over at the
// top of a round (session_resume.cpp): 1 "yes", 0 "no", -1 error.
int play_from(PyObject* m, const Amounts& a, const native::SessionPoint& at);

// Raises ValueError, before any draw, for a session that can never end.
// 0, or -1 with an exception set.
int refuse_endless_session(const ExactSession& s);

}  // namespace exact
}  // namespace qd
