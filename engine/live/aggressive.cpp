// The "Agressive" progression: 4, 8, 20, 48 units on four, five and six
// corners, then doubling on every loss from the six-corner levels on until
// a win brings the balance back to the progression's break-even mark.
#include "session.h"

#include "../pyops.h"

namespace qd {
namespace live {

namespace {

// Repeat press, then the wait before chips go on a further corner.
bool repeat_then_wait(Session& s) {
    return repeat_press(s) && sleep_for(s, 0.1) && stake_extra(s);
}

// Places this level's bet. 1: placed, 0: a limit stopped the session.
int place_bet(Session& s) {
    int stop = 0;
    if (s.level == 1) {
        if (!stake_of_units(s, 4)) return -1;
        if ((stop = limit_check(s, 4)) != 0) return stop < 0 ? -1 : 0;
        Ref u = unit(s);
        if (!u || !chip_placement(s, u.get(), kFirstFour, 4)) return -1;
    } else if (s.level == 2) {
        if (!stake_of_units(s, 8)) return -1;
        if ((stop = limit_check(s, 4)) != 0) return stop < 0 ? -1 : 0;
        if (!repeat_press(s) || !settle_delay(s) || !double_press(s)) return -1;
    } else if (s.level == 3) {
        if (!stake_of_units(s, 20)) return -1;
        if ((stop = limit_check(s, 5)) != 0) return stop < 0 ? -1 : 0;
        if (!repeat_then_wait(s)) return -1;
        Ref amount = units_of(s, 2);
        if (!amount || !chip_placement(s, amount.get(), kFifth, 1)) return -1;
        if (!settle_delay(s) || !double_press(s)) return -1;
    } else if (s.level == 4 && !s.i_passed) {
        if (!stake_of_units(s, 48)) return -1;
        if ((stop = limit_check(s, 6)) != 0) return stop < 0 ? -1 : 0;
        if (!repeat_then_wait(s)) return -1;
        Ref amount = units_of(s, 4);
        if (!amount || !chip_placement(s, amount.get(), kSixth, 1)) return -1;
        if (!settle_delay(s) || !double_press(s)) return -1;
    } else if (s.level >= 4 && s.i_passed) {
        if (!s.can_i_double) {
            // After a win below the mark: the same stake once more.
            if ((stop = limit_check(s, 6)) != 0) return stop < 0 ? -1 : 0;
            if (!repeat_press(s) || !sleep_for(s, 0.1)) return -1;
        } else {
            // 2 ** (level - 1) * 6 * u, in that order.
            Ref p = power_of_level(s);
            Ref six = from_long(6);
            Ref u = unit(s);
            if (!p || !six || !u) return -1;
            Ref p6 = mul(p.get(), six.get());
            if (!p6) return -1;
            Ref v = mul(p6.get(), u.get());
            if (!v) return -1;
            s.bet_amount = std::move(v);
            if ((stop = limit_check(s, 6)) != 0) return stop < 0 ? -1 : 0;
            if (!repeat_press(s) || !settle_delay(s) || !double_press(s)) return -1;
        }
    } else {
        return 1;  // no ladder row fits: nothing is placed
    }
    return stake_deduction(s) ? 1 : -1;
}

void lost(Session& s) {
    s.session = true;
    s.pause_possibility = true;
    s.level_pause += 1;
}

bool book(Session& s) {
    PyObject* r = s.result.get();
    if (s.level <= 3) {
        const int k = s.level == 3 ? 5 : 4;
        int hit = covered(s.corners, k, r);
        if (hit < 0) return false;
        if (hit) {
            static const long pays[] = {0, 9, 18, 36};
            if (!payout_units(s, pays[s.level]) || !set_last_balance(s)) return false;
            s.level = 1;
            s.session = false;
            s.pause_possibility = false;
            s.level_pause = 1;
        } else {
            s.level += 1;
            lost(s);
        }
        return true;
    }
    int hit = covered(s.corners, 6, r);
    if (hit < 0) return false;
    if (hit) {
        // round(9 * 2 ** (level - 1) * base_unit, 2)
        Ref p = power_of_level(s);
        Ref nine = from_long(9);
        if (!p || !nine) return false;
        Ref m = mul(nine.get(), p.get());
        if (!m || !payout(s, m.get())) return false;
        s.pause_possibility = false;
        s.can_i_double = false;
        int back = ge(s.balance.get(), s.last_balance.get());
        if (back < 0) return false;
        if (back) {
            s.level = 1;
            s.session = false;
            if (!set_last_balance(s)) return false;
            s.i_passed = false;
            s.level_pause = 1;
        } else {
            s.i_passed = true;
        }
    } else {
        s.level += 1;
        s.can_i_double = true;
        s.i_passed = true;
        lost(s);
    }
    return true;
}

}  // namespace

bool play_aggressive(Session& s) {
    return play_rounds(s, place_bet, book, Refresh::after_booking);
}

}  // namespace live
}  // namespace qd
