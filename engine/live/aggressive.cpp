// The "Agressive" progression: 4, 8, 20, 48 units on four, five and six
// corners, then doubling on every loss from the six-corner levels on until
// a win brings the balance back to the progression's break-even mark.
#include "bets.h"

#include "progression.h"
#include "pyops.h"

namespace qd {
namespace live {

namespace {

namespace pg = progression;

// bet_amount = 2 ** (level - 1) * 6 * u, in that order.
int doubling_stake(Session& s) {
    Ref p = power_of_level(s);
    if (!p) return -1;
    Ref factor = from_long(pg::kDoublingStakeFactor);
    if (!factor) return -1;
    Ref u = unit(s);
    if (!u) return -1;
    Ref units = mul(p.get(), factor.get());
    if (!units) return -1;
    Ref v = mul(units.get(), u.get());
    if (!v) return -1;
    s.bet_amount = std::move(v);
    return 0;
}

// This level's bet (session.h, Bet). All tests use the state as it was at
// the start.
Bet place_bet(Session& s) {
    if (s.level <= pg::kLastFixedLevel || (s.level == pg::kFirstDoublingLevel && !s.i_passed))
        return ladder_bet(s, static_cast<int>(s.level), repeat_and_wait);
    if (s.level >= pg::kFirstDoublingLevel && s.i_passed && s.can_i_double) {
        if (doubling_stake(s) < 0) return Bet::error;
        return doubled_bet(s);
    }
    // Every round rounds the unit first, also where no stake uses it.
    if (!unit(s)) return Bet::error;
    // After a win below the mark: the same stake once more.
    if (s.level >= pg::kFirstDoublingLevel && s.i_passed) return repeat_bet(s);
    return Bet::go_on;  // no ladder row fits: nothing is placed
}

// round(9 * 2 ** (level - 1) * base_unit, 2), with the level of the bet.
int doubling_payout(Session& s) {
    Ref p = power_of_level(s);
    if (!p) return -1;
    Ref factor = from_long(pg::kDoublingPayoutFactor);
    if (!factor) return -1;
    Ref m = mul(factor.get(), p.get());
    if (!m) return -1;
    return payout(s, m.get());
}

int book(Session& s) {
    const int corners = pg::corners_covered(s.level);
    int hit = covered(s.corners, corners, s.result.get());
    if (hit < 0) return -1;
    if (const pg::Row* row = pg::fixed_row(s.level)) {
        if (!hit) {
            book_loss(s);
            return 0;
        }
        if (payout_units(s, row->payout_units) < 0) return -1;
        return end_progression(s);
    }
    if (!hit) {
        book_six_corner_loss(s);
        return 0;
    }
    if (doubling_payout(s) < 0) return -1;
    return book_six_corner_win(s) < 0 ? -1 : 0;
}

}  // namespace

int play_aggressive(Session& s) { return play_rounds(s, place_bet, book, Refresh::after_booking); }

}  // namespace live
}  // namespace qd
