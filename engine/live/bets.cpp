// The bets and bookings that both modes share (bets.h), in the order of
// their host calls and Python operations.
#include "bets.h"

#include "progression.h"
#include "pyops.h"

namespace qd {
namespace live {

namespace pg = progression;

namespace {

// The settle delay must stand between the two presses.
int repeat_and_double(Session& s) {
    if (repeat_press(s) < 0 || settle_delay(s) < 0) return -1;
    return double_press(s);
}

}  // namespace

Bet ladder_bet(Session& s, int row, int (*repeat)(Session&)) {
    const int corners = pg::corners_covered(row);
    if (stake_of_units(s, pg::first_bet_stake_units(row)) < 0) return Bet::error;
    // Row 1 has no row before it to repeat, so it is taken before the test on row - 1.
    if (row == 1) {
        return checked_bet(s, corners, [&](Session&) -> int {
            Ref u = unit(s);
            if (!u) return -1;
            return chip_placement(s, u.get(), 0, corners);
        });
    }
    // The same corners as the row before: that bet, repeated and doubled.
    if (corners == pg::corners_covered(row - 1)) return checked_bet(s, corners, repeat_and_double);
    // The new corner, at zero-based index corners - 1, gets its units before the double press, so
    // they are doubled with the repeated chips. With five corners the placement starts at index 4.
    return checked_bet(s, corners, [&](Session&) -> int {
        if (repeat(s) < 0 || stake_extra(s) < 0) return -1;
        Ref amount = units_of(s, pg::added_corner_units(row));
        if (!amount || chip_placement(s, amount.get(), corners - 1, 1) < 0) return -1;
        if (settle_delay(s) < 0) return -1;
        return double_press(s);
    });
}

int repeat_and_wait(Session& s) {
    if (repeat_press(s) < 0) return -1;
    return sleep_for(s, 0.1);
}

Bet repeat_bet(Session& s) { return checked_bet(s, pg::kDoublingCorners, repeat_and_wait); }

Bet doubled_bet(Session& s) { return checked_bet(s, pg::kDoublingCorners, repeat_and_double); }

void book_loss(Session& s) {
    s.level += 1;
    s.in_progression = true;
    s.pause_possibility = true;
    s.level_pause += 1;
}

void book_six_corner_loss(Session& s) {
    book_loss(s);
    s.can_i_double = true;
    s.i_passed = true;
}

// can_i_double keeps its old value: the bets look at it only once i_passed is set, and both
// bookings that set i_passed write it too. level_pause restarts at 1, which pause_due counts as no
// loss.
void reset_progression(Session& s) {
    s.level = 1;
    s.in_progression = false;
    s.pause_possibility = false;
    s.level_pause = 1;
    s.i_passed = false;
}

int end_progression(Session& s) {
    reset_progression(s);
    return set_last_balance(s);
}

// The payout must be credited first, as the balance decides the end. Short of the mark the level
// stays, and clearing can_i_double keeps the next bet from doubling.
int book_six_corner_win(Session& s) {
    s.pause_possibility = false;
    s.can_i_double = false;
    int back = ge(s.balance.get(), s.last_balance.get());
    if (back < 0) return -1;
    if (back) return end_progression(s) < 0 ? -1 : 1;
    s.i_passed = true;
    return 0;
}

}  // namespace live
}  // namespace qd
