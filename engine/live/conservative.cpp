// The "Conservative" progression: level 2 repeats the level-1 bet, five
// corners come at level 4 and six at level 5, and from the second
// six-corner bet on the stake doubles, repeats, or becomes a partial bet
// sized to win back exactly what is missing to the break-even mark.
#include "session.h"

#include "../host.h"
#include "../pyops.h"

namespace qd {
namespace live {

namespace {

// The repeat press framed by its two short waits.
bool framed_repeat(Session& s) {
    return sleep_for(s, 0.15) && repeat_press(s) && sleep_for(s, 0.15);
}

Ref ceil_of(Session& s, PyObject* x) {
    Ref fn = module_attr(s.m, Name::math, Name::ceil);
    if (!fn) return Ref();
    return call(fn.get(), x);
}

// partial_amount = round(math.ceil(difference / 3 * h) / h, 2), raised to
// the next tenth when its remainder modulo 0.1 lies in [0.06, 0.1).
bool compute_partial(Session& s) {
    if (!s.difference) {
        PyErr_SetString(PyExc_UnboundLocalError,
                        "cannot access local variable 'difference' where it is not "
                        "associated with a value");
        return false;
    }
    Ref tenth = from_double(0.1);
    if (!tenth) return false;
    int small = lt(s.base_unit.get(), tenth.get());
    if (small < 0) return false;
    Ref h = from_long(small ? 100 : 10);
    Ref three = from_long(3);
    if (!h || !three) return false;
    Ref third = truediv(s.difference.get(), three.get());
    if (!third) return false;
    Ref scaled = mul(third.get(), h.get());
    if (!scaled) return false;
    Ref up = ceil_of(s, scaled.get());
    if (!up) return false;
    Ref back = truediv(up.get(), h.get());
    if (!back) return false;
    Ref partial = round2(s.m, back.get());
    if (!partial) return false;

    Ref r0 = rem(partial.get(), tenth.get());
    if (!r0) return false;
    Ref r = round2(s.m, r0.get());
    if (!r) return false;
    Ref low = from_double(0.06);
    if (!low) return false;
    int in_band = le(low.get(), r.get());
    if (in_band < 0) return false;
    if (in_band) {
        in_band = lt(r.get(), tenth.get());
        if (in_band < 0) return false;
    }
    if (in_band) {
        Ref ten = from_long(10);
        if (!ten) return false;
        Ref x10 = mul(partial.get(), ten.get());
        if (!x10) return false;
        Ref up10 = ceil_of(s, x10.get());
        if (!up10) return false;
        Ref v = truediv(up10.get(), ten.get());
        if (!v) return false;
        partial = round2(s.m, v.get());
        if (!partial) return false;
    }
    s.partial_amount = std::move(partial);
    return true;
}

// A fresh bet of partial_amount on each of the six corners: one corner is
// finished before the next, with the chip selected again for each.
bool place_partial(Session& s) {
    Ref amount = round2(s.m, s.partial_amount.get());
    if (!amount) return false;
    Ref mapping = host::find_best_combination(s.m, s.casino.get(), s.table.get(),
                                              s.currency.get(), amount.get(),
                                              s.version.get());
    if (!mapping) return false;
    for (int c = 0; c < 6; ++c) {
        PyObject* sqr = s.corners.n[c].get();
        bool ok = each_chip(s, mapping.get(), [&](long long times) {
            for (long long t = 0; t < times; ++t) {
                if (!host::click_on_square(s.m, s.casino.get(), s.table.get(), sqr))
                    return false;
                if (!sleep_for(s, 0.01)) return false;
            }
            return true;
        });
        if (!ok) return false;
    }
    return true;
}

// The stake from the second six-corner bet on. Same result codes as
// place_bet.
int recovery_stake(Session& s) {
    if (!s.difference) {
        PyErr_SetString(PyExc_UnboundLocalError,
                        "cannot access local variable 'difference' where it is not "
                        "associated with a value");
        return -1;
    }
    Ref two = from_long(2);
    if (!two) return -1;
    Ref twice = mul(two.get(), s.difference.get());
    if (!twice) return -1;
    Ref twice2 = round2(s.m, twice.get());
    Ref previous = round2(s.m, s.bet_amount.get());
    if (!twice2 || !previous) return -1;
    int partial = lt(twice2.get(), previous.get());
    if (partial < 0) return -1;
    int stop = 0;
    if (partial) {
        s.difference_applied = true;
        if (!compute_partial(s)) return -1;
        Ref six = from_long(6);
        if (!six) return -1;
        Ref v = mul(six.get(), s.partial_amount.get());
        if (!v) return -1;
        s.bet_amount = std::move(v);
        if ((stop = limit_check(s, 6)) != 0) return stop < 0 ? -1 : 0;
        if (!place_partial(s)) return -1;
    } else {
        s.difference_applied = false;
        if (!s.can_i_double) {
            if ((stop = limit_check(s, 6)) != 0) return stop < 0 ? -1 : 0;
            if (!repeat_press(s) || !sleep_for(s, 0.1)) return -1;
        } else {
            Ref d = mul(two.get(), s.bet_amount.get());
            if (!d) return -1;
            Ref d2 = round2(s.m, d.get());
            if (!d2) return -1;
            s.bet_amount = std::move(d2);
            if ((stop = limit_check(s, 6)) != 0) return stop < 0 ? -1 : 0;
            if (!repeat_press(s) || !settle_delay(s) || !double_press(s)) return -1;
        }
    }
    return 1;
}

// 1: placed, 0: a limit stopped the session, -1: error.
int place_bet(Session& s) {
    int stop = 0;
    if (s.level == 1) {
        if (!stake_of_units(s, 4)) return -1;
        if ((stop = limit_check(s, 4)) != 0) return stop < 0 ? -1 : 0;
        Ref u = unit(s);
        if (!u || !chip_placement(s, u.get(), kFirstFour, 4)) return -1;
    } else if (s.level == 2) {
        if (!stake_of_units(s, 4)) return -1;
        if ((stop = limit_check(s, 4)) != 0) return stop < 0 ? -1 : 0;
        if (!framed_repeat(s)) return -1;
    } else if (s.level == 3) {
        if (!stake_of_units(s, 8)) return -1;
        if ((stop = limit_check(s, 4)) != 0) return stop < 0 ? -1 : 0;
        if (!repeat_press(s) || !settle_delay(s) || !double_press(s)) return -1;
    } else if (s.level == 4) {
        if (!stake_of_units(s, 20)) return -1;
        if ((stop = limit_check(s, 5)) != 0) return stop < 0 ? -1 : 0;
        if (!framed_repeat(s) || !stake_extra(s)) return -1;
        Ref amount = units_of(s, 2);
        if (!amount || !chip_placement(s, amount.get(), kFifth, 1)) return -1;
        if (!settle_delay(s) || !double_press(s)) return -1;
    } else if (s.level == 5 && !s.i_passed) {
        if (!stake_of_units(s, 48)) return -1;
        if ((stop = limit_check(s, 6)) != 0) return stop < 0 ? -1 : 0;
        if (!framed_repeat(s) || !stake_extra(s)) return -1;
        Ref amount = units_of(s, 4);
        if (!amount || !chip_placement(s, amount.get(), kSixth, 1)) return -1;
        if (!settle_delay(s) || !double_press(s)) return -1;
    } else if (s.level >= 5 && s.i_passed) {
        int placed = recovery_stake(s);
        if (placed <= 0) return placed;
    } else {
        return 2;  // no ladder row fits: nothing is placed
    }
    return stake_deduction(s) ? 1 : -1;
}

bool set_difference(Session& s) {
    Ref d = sub(s.last_balance.get(), s.balance.get());
    if (!d) return false;
    s.difference = std::move(d);
    return true;
}

bool recovery_win(Session& s) {
    s.pause_possibility = false;
    s.can_i_double = false;
    Ref credit;
    if (s.difference_applied) {
        Ref nine = from_long(9);
        if (!nine) return false;
        Ref v = mul(nine.get(), s.partial_amount.get());
        if (!v) return false;
        credit = round2(s.m, v.get());
    } else {
        // round(3 * (bet_amount / 2), 2)
        Ref two = from_long(2);
        Ref three = from_long(3);
        if (!two || !three) return false;
        Ref half = truediv(s.bet_amount.get(), two.get());
        if (!half) return false;
        Ref v = mul(three.get(), half.get());
        if (!v) return false;
        credit = round2(s.m, v.get());
    }
    if (!credit) return false;
    Ref b = add(s.balance.get(), credit.get());
    if (!b) return false;
    Ref r = round2(s.m, b.get());
    if (!r) return false;
    s.balance = std::move(r);
    int back = ge(s.balance.get(), s.last_balance.get());
    if (back < 0) return false;
    if (back) {
        s.level = 1;
        s.session = false;
        if (!set_last_balance(s)) return false;
        s.level_pause = 1;
        s.i_passed = false;
        s.difference_applied = false;
        return true;
    }
    if (!set_difference(s)) return false;
    s.i_passed = true;
    return true;
}

bool book(Session& s) {
    const int k = s.level <= 3 ? 4 : (s.level == 4 ? 5 : 6);
    int hit = covered(s.corners, k, s.result.get());
    if (hit < 0) return false;
    if (s.level >= 5) {
        if (hit) return recovery_win(s);
        s.level += 1;
        s.session = true;
        s.can_i_double = true;
        s.i_passed = true;
        s.pause_possibility = true;
        if (!set_difference(s)) return false;
        s.level_pause += 1;
        return true;
    }
    if (hit) {
        static const long pays[] = {0, 9, 9, 18, 36};
        if (!payout_units(s, pays[s.level])) return false;
        // Only a level-1 win and a recovery win move the break-even mark;
        // a win at levels 2 to 4 ends the progression but leaves the mark
        // where the last one put it.
        if (s.level == 1 && !set_last_balance(s)) return false;
        s.level = 1;
        s.level_pause = 1;
        s.pause_possibility = false;
        s.session = false;
    } else {
        s.level += 1;
        s.level_pause += 1;
        s.pause_possibility = true;
        s.session = true;
    }
    return true;
}

}  // namespace

bool play_conservative(Session& s) {
    return play_rounds(s, place_bet, book, Refresh::after_bet);
}

}  // namespace live
}  // namespace qd
