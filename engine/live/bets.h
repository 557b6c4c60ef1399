// The bets of both modes: one runner that puts the limit check between the
// stake and the table, the ladder bets that both modes place alike, and the
// bookings they share. The numbers come from engine/progression.h.
#pragma once

#include "session.h"
#include "steps.h"

namespace qd {
namespace live {

// One bet whose stake is already in bet_amount: the limit check with its
// number of active corners, then `place` (its presses and placements),
// then the stake deduction. Every bet of both modes goes through here, so
// a stop always comes before anything of the bet is clicked or booked.
// `place` is a step (0, or -1 with an exception set).
template <class Place>
Bet checked_bet(Session& s, long corners, Place place) {
    const Bet limit = limit_check(s, corners);
    if (limit != Bet::go_on) return limit;
    if (place(s) < 0) return Bet::error;
    return bet_step(stake_deduction(s));
}

// The first bet of ladder row `row` (1 to the first six-corner level):
//   row 1: chip placement of one unit on corners 1 to 4;
//   row 2: repeat press, settle delay, double press;
//   rows 3 and 4: `repeat` (the mode's repeat press with its waits), the
//   Stake_us extra, the added units on the new corner, settle delay,
//   double press.
Bet ladder_bet(Session& s, int row, int (*repeat)(Session&));

// Repeat press, then the repeat pause.
int repeat_and_wait(Session& s);
// Six corners, the previous stake once more: repeat press and its pause.
Bet repeat_bet(Session& s);
// Six corners, bet_amount already doubled: repeat, settle delay, double.
Bet doubled_bet(Session& s);

// A lost spin: one level up, the progression runs, a pause may follow.
void book_loss(Session& s);
// A lost spin at six corners: also double the next stake.
void book_six_corner_loss(Session& s);
// A won spin that ends the progression: back to level 1, without and with
// a new break-even mark (round(balance, 2)).
void reset_progression(Session& s);
int end_progression(Session& s);
// After a won six-corner spin is paid: the progression ends when the
// balance is back at the mark (1), else it goes on repeating (0); -1 error.
int book_six_corner_win(Session& s);

}  // namespace live
}  // namespace qd
