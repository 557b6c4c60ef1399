// The "Conservative" progression: level 2 repeats the level-1 bet, five
// corners come at level 4 and six at level 5, and from the second
// six-corner bet on the stake doubles, repeats, or becomes a partial bet
// sized to win back exactly what is missing to the break-even mark.
#include "bets.h"

#include "host.h"
#include "progression.h"
#include "pyops.h"

namespace qd {
namespace live {

namespace {

namespace pg = progression;

// A partial stake is rounded up to hundredths for base units below a tenth,
// else to tenths; one whose remainder modulo a tenth lies in [0.06, 0.1) is
// raised to the next tenth.
constexpr double kTenth = 0.1;
constexpr long kFineSteps = 100;
constexpr long kCoarseSteps = 10;
constexpr double kRaiseFrom = 0.06;

// The repeat press framed by its two short waits.
int framed_repeat(Session& s) {
    if (sleep_for(s, 0.15) < 0 || repeat_press(s) < 0) return -1;
    return sleep_for(s, 0.15);
}

Ref ceil_of(Session& s, PyObject* x) {
    Ref fn = module_attr(s.m, Name::math, Name::ceil);
    if (!fn) return Ref();
    return call(fn.get(), x);
}

// round(math.ceil(x * steps) / steps, 2)
Ref round_up(Session& s, PyObject* x, long steps) {
    Ref h = from_long(steps);
    if (!h) return Ref();
    Ref scaled = mul(x, h.get());
    if (!scaled) return Ref();
    Ref up = ceil_of(s, scaled.get());
    if (!up) return Ref();
    Ref back = truediv(up.get(), h.get());
    if (!back) return Ref();
    return round2_now(s.m, back.get());
}

// 1 when kRaiseFrom <= round(partial % 0.1, 2) < 0.1.
int needs_next_tenth(Session& s, PyObject* partial, PyObject* tenth) {
    Ref r0 = rem(partial, tenth);
    if (!r0) return -1;
    Ref r = round2_now(s.m, r0.get());
    if (!r) return -1;
    Ref low = from_double(kRaiseFrom);
    if (!low) return -1;
    int in_band = le(low.get(), r.get());
    if (in_band <= 0) return in_band;
    return lt(r.get(), tenth);
}

// partial_amount = round(math.ceil(difference / 3 * h) / h, 2), raised to
// the next tenth when needs_next_tenth.
int compute_partial(Session& s) {
    Ref tenth = from_double(kTenth);
    if (!tenth) return -1;
    int small = lt(s.base_unit.get(), tenth.get());
    if (small < 0) return -1;
    Ref divisor = from_long(pg::kPartialDivisor);
    if (!divisor) return -1;
    Ref third = truediv(s.difference.get(), divisor.get());
    if (!third) return -1;
    Ref partial = round_up(s, third.get(), small ? kFineSteps : kCoarseSteps);
    if (!partial) return -1;
    int raise = needs_next_tenth(s, partial.get(), tenth.get());
    if (raise < 0) return -1;
    if (raise && !(partial = round_up(s, partial.get(), kCoarseSteps))) return -1;
    s.partial_amount = std::move(partial);
    return 0;
}

// A fresh bet of partial_amount on each of the six corners: one corner is
// finished before the next, with the chip selected again for each.
int place_partial(Session& s) {
    Ref amount = round2_now(s.m, s.partial_amount.get());
    if (!amount) return -1;
    Ref mapping = host::find_best_combination(s.m, s.casino.get(), s.table.get(), s.currency.get(),
                                              amount.get(), s.version.get());
    if (!mapping) return -1;
    for (int c = 0; c < pg::kDoublingCorners; ++c) {
        PyObject* sqr = s.corners.n[c].get();
        int placed = each_chip(s, mapping.get(), [&](long long times) -> int {
            for (long long t = 0; t < times; ++t) {
                if (!host::click_on_square(s.m, s.casino.get(), s.table.get(), sqr)) return -1;
                if (sleep_for(s, 0.01) < 0) return -1;
            }
            return 0;
        });
        if (placed < 0) return -1;
    }
    return 0;
}

// bet_amount = factor * value, or round(factor * value, 2).
int set_stake(Session& s, long factor, PyObject* value, bool rounded) {
    Ref v = times(factor, value);
    if (v && rounded) v = round2_now(s.m, v.get());
    if (!v) return -1;
    s.bet_amount = std::move(v);
    return 0;
}

// The stake from the second six-corner bet on: a partial bet when it
// stakes less than the previous bet, else that bet repeated or doubled.
Bet recovery_stake(Session& s) {
    if (!s.difference) {
        PyErr_SetString(PyExc_UnboundLocalError,
                        "cannot access local variable 'difference' where it is not "
                        "associated with a value");
        return Bet::error;
    }
    Ref twice = times(pg::kPartialStakeFactor, s.difference.get());
    if (!twice) return Bet::error;
    Ref twice2 = round2_now(s.m, twice.get());
    if (!twice2) return Bet::error;
    Ref previous = round2_now(s.m, s.bet_amount.get());
    if (!previous) return Bet::error;
    int partial = lt(twice2.get(), previous.get());
    if (partial < 0) return Bet::error;
    s.difference_applied = partial != 0;
    if (partial) {
        if (compute_partial(s) < 0 ||
            set_stake(s, pg::kDoublingCorners, s.partial_amount.get(), false) < 0)
            return Bet::error;
        return checked_bet(s, pg::kDoublingCorners, place_partial);
    }
    if (!s.can_i_double) return repeat_bet(s);
    if (set_stake(s, pg::kDoublePress, s.bet_amount.get(), true) < 0) return Bet::error;
    return doubled_bet(s);
}

// This level's bet (session.h, Bet); no more than one case fits.
Bet place_bet(Session& s) {
    if (s.level == pg::kConservativeRepeatLevel) {
        if (stake_of_units(s, pg::first_bet_stake_units(1)) < 0) return Bet::error;
        return checked_bet(s, pg::corners_covered(1), framed_repeat);
    }
    if (s.level < pg::kConservativeSixCornerLevel ||
        (s.level == pg::kConservativeSixCornerLevel && !s.i_passed))
        return ladder_bet(s, pg::conservative_row(s.level), framed_repeat);
    // Every round rounds the unit first, also where no stake uses it.
    if (!unit(s)) return Bet::error;
    if (s.i_passed) return recovery_stake(s);
    return Bet::go_on;  // no ladder row fits: nothing is placed
}

// A won spin from level 5 on: round(9 * partial_amount, 2) after a partial
// bet, else round(3 * (bet_amount / 2), 2).
int recovery_win(Session& s) {
    Ref won;
    if (s.difference_applied) {
        won = times(pg::kCornerPayout, s.partial_amount.get());
    } else {
        Ref per = from_long(pg::kSixCornerPayoutPer);
        if (!per) return -1;
        Ref part = truediv(s.bet_amount.get(), per.get());
        if (!part) return -1;
        won = times(pg::kSixCornerPayoutTimes, part.get());
    }
    if (!won) return -1;
    Ref won2 = round2_now(s.m, won.get());
    if (!won2 || credit(s, won2.get()) < 0) return -1;
    int ended = book_six_corner_win(s);
    if (ended < 0) return -1;
    if (ended) {
        s.difference_applied = false;
        return 0;
    }
    return set_difference(s);
}

int book(Session& s) {
    const int row = pg::conservative_row(s.level);
    int hit = covered(s.corners, pg::corners_covered(row), s.result.get());
    if (hit < 0) return -1;
    if (s.level >= pg::kConservativeSixCornerLevel) {
        if (hit) return recovery_win(s);
        book_six_corner_loss(s);
        return set_difference(s);
    }
    if (!hit) {
        book_loss(s);
        return 0;
    }
    if (payout_units(s, pg::fixed_row(row)->payout_units) < 0) return -1;
    // Only a level-1 win and a recovery win move the break-even mark; a win
    // at levels 2 to 4 ends the progression but leaves the mark where the
    // last one put it.
    if (s.level == 1) return end_progression(s);
    reset_progression(s);
    return 0;
}

}  // namespace

int play_conservative(Session& s) { return play_rounds(s, place_bet, book, Refresh::after_bet); }

}  // namespace live
}  // namespace qd
