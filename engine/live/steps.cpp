// The table steps of one betting round, shared by both modes (steps.h).
// Every sleep goes through the module's `time`, and every amount is Python
// arithmetic on the session's own objects.
#include "steps.h"

#include "host.h"
#include "pyops.h"

namespace qd {
namespace live {

// Passes on truth's three answers: 1 open, 0 not open, -1 failed. On 0 play_rounds skips the bet
// but still calls result_wait.
int round_opening(Session& s) {
    Ref open = host::can_I_bet(s.m, s.casino.get(), s.table.get());
    if (!open) return -1;
    return truth(open.get());
}

// x is the number of results read so far: spin starts at 1, so the first point is at 0. The
// balance is the one before this round's stake. Both lists must grow together, because the graph
// takes them as x and y.
int progress_point(Session& s) {
    Ref x = from_long(s.spin - 1);
    if (!x) return -1;
    if (PyList_Append(s.spins.get(), x.get()) < 0) return -1;
    return PyList_Append(s.balances.get(), s.balance.get());
}

// Two separate clicks with 10 ms between them and no sleep after the second. The centre is worked
// out from the size read at set-up, so 1365 wide gives x = 682.5.
int centre_double_click(Session& s) {
    // True division: an odd screen size gives a fractional centre.
    Ref two = from_long(2);
    if (!two) return -1;
    for (int i = 0; i < 2; ++i) {
        Ref x = truediv(s.screen_width.get(), two.get());
        if (!x) return -1;
        Ref y = truediv(s.screen_height.get(), two.get());
        if (!y) return -1;
        if (!host::click_at(s.m, x.get(), y.get())) return -1;
        if (i == 0 && sleep_for(s, 0.01) < 0) return -1;
    }
    return 0;
}

// Changes nothing in the session, so a refused stake stays in bet_amount for classify. `corners`
// must not be 0, or the division raises and the answer is Bet::error.
Bet limit_check(Session& s, long corners) {
    // Loss limit first; the corner limit is consulted only when it passes.
    Ref after = sub(s.balance.get(), s.bet_amount.get());
    if (!after) return Bet::error;
    // With 100 at the start and a max_loss of 50 the floor is 50. From a balance of 60 a stake of
    // 10 leaves exactly 50 and passes, while 12 leaves 48 and stops.
    Ref floor = sub(s.initial_balance.get(), s.max_loss.get());
    if (!floor) return Bet::error;
    int over = lt(after.get(), floor.get());
    // `over` has three values: 1 (below the floor) and -1 (failed comparison) both skip the corner
    // check and are sorted out after it.
    if (over == 0) {
        Ref k = from_long(corners);
        if (!k) return Bet::error;
        Ref per = truediv(s.bet_amount.get(), k.get());
        if (!per) return Bet::error;
        Ref per2 = round2_now(s.m, per.get());
        if (!per2) return Bet::error;
        // A stake of 10 on 4 corners is 2.5 each; a share equal to max_corner is still allowed.
        over = gt(per2.get(), s.max_corner.get());
    }
    if (over < 0) return Bet::error;
    return over ? Bet::stop : Bet::go_on;
}

int stake_of_units(Session& s, long units) {
    Ref u = unit(s);
    if (!u) return -1;
    Ref v = times(units, u.get());
    if (!v) return -1;
    // Assigned only once the product exists, so a failure leaves the previous stake in place.
    s.bet_amount = std::move(v);
    return 0;
}

int select_chip(Session& s, PyObject* chip) {
    return status_of(host::click_at_base_unit(s.m, s.casino.get(), s.table.get(), s.currency.get(),
                                              chip, s.balance.get(), s.initial_balance.get(),
                                              s.version.get()));
}

// The mapping gives chip values and counts, and each_chip selects a chip before the lambda clicks
// it. Every corner in the range gets the full count: 2 chips on 4 corners make 8 clicks. The range
// first to first + count - 1 must lie within corners.n.
int chip_placement(Session& s, PyObject* amount, int first, int count) {
    Ref mapping = host::find_best_combination(s.m, s.casino.get(), s.table.get(), s.currency.get(),
                                              amount, s.version.get());
    if (!mapping) return -1;
    // One chip per corner per pass: 1, 2, 3, 4, 1, 2, 3, 4, ...
    return each_chip(s, mapping.get(), [&](long long times) -> int {
        for (long long t = 0; t < times; ++t) {
            for (int c = first; c < first + count; ++c) {
                if (!host::click_on_square(s.m, s.casino.get(), s.table.get(),
                                           s.corners.n[c].get()))
                    return -1;
                // Sleeps after every click, the last one included, so the next chip selection also
                // comes at least 10 ms later.
                if (sleep_for(s, 0.01) < 0) return -1;
            }
        }
        return 0;
    });
}

int repeat_press(Session& s) {
    return status_of(host::click_at_repeat(s.m, s.casino.get(), s.table.get(),
                                           s.initial_balance.get(), s.version.get()));
}

namespace {

// Sleeps `on_stake_us` seconds when the casino is "Stake_us", else
// `elsewhere` seconds; 0 means no sleep at all.
int casino_wait(Session& s, double on_stake_us, double elsewhere) {
    int stake = casino_is_stake_us(s);
    if (stake < 0) return -1;
    double seconds = stake ? on_stake_us : elsewhere;
    if (seconds == 0) return 0;
    return sleep_for(s, seconds);
}

}  // namespace

// Half a second on Stake_us, 0.2 seconds elsewhere.
int settle_delay(Session& s) { return casino_wait(s, 0.5, 0.2); }

int double_press(Session& s) {
    return status_of(host::click_at_double(s.m, s.casino.get(), s.table.get(),
                                           s.initial_balance.get(), s.version.get()));
}

// Where a bet uses both waits, Stake_us gets 0.5 + 0.4 = 0.9 seconds; other casinos get no second
// sleep call.
int stake_extra(Session& s) { return casino_wait(s, 0.4, 0); }

namespace {

// balance = round(balance + amount, 2), or minus it.
int book_amount(Session& s, PyObject* amount, bool add_it) {
    Ref b = add_it ? add(s.balance.get(), amount) : sub(s.balance.get(), amount);
    if (!b) return -1;
    // Rounding at every booking keeps binary fractions from piling up: as floats 0.1 + 0.2 gives
    // 0.30000000000000004, which would not equal 0.3 in the tests for goal and tie.
    Ref r = round2_now(s.m, b.get());
    if (!r) return -1;
    s.balance = std::move(r);
    return 0;
}

}  // namespace

int credit(Session& s, PyObject* amount) { return book_amount(s, amount, true); }

int stake_deduction(Session& s) {
    // The rounded copy is what leaves the balance; bet_amount itself is not changed.
    Ref stake = round2_now(s.m, s.bet_amount.get());
    if (!stake) return -1;
    return book_amount(s, stake.get(), false);
}

// A result counts only when bet_time_closed answers true and can_I_bet then answers true as well.
// Any 0 sends play_rounds round its loop again with spin and result untouched.
int result_wait(Session& s) {
    Ref closed = host::bet_time_closed(s.m, s.casino.get(), s.table.get());
    if (!closed) return -1;
    int t = truth(closed.get());
    if (t <= 0) return t;
    Ref open = host::can_I_bet(s.m, s.casino.get(), s.table.get());
    if (!open) return -1;
    t = truth(open.get());
    if (t <= 0) return t;
    // Counted before the number is read. If result_check fails, the raised count does no harm, as
    // -1 ends the session without a report.
    s.spin += 1;
    Ref result = host::result_check(s.m, s.casino.get(), s.table.get());
    if (!result) return -1;
    s.result = std::move(result);
    return 1;
}

// The win is rounded by itself and the new balance again in credit. With a base unit of 0.25 and m
// = 9 the win is 2.25, taking 97.75 to 100.0. m is a Python number, so a large multiple cannot
// overflow here.
int payout(Session& s, PyObject* m) {
    Ref won = mul(m, s.base_unit.get());
    if (!won) return -1;
    Ref won2 = round2_now(s.m, won.get());
    if (!won2) return -1;
    return credit(s, won2.get());
}

int payout_units(Session& s, long m) {
    Ref mm = from_long(m);
    if (!mm) return -1;
    return payout(s, mm.get());
}

int set_last_balance(Session& s) {
    Ref r = round2_now(s.m, s.balance.get());
    if (!r) return -1;
    s.last_balance = std::move(r);
    return 0;
}

// Positive while the balance is under the mark: a mark of 100 and a balance of 92.5 give 7.5. At
// or above the mark it is zero or negative.
int set_difference(Session& s) {
    Ref d = sub(s.last_balance.get(), s.balance.get());
    if (!d) return -1;
    s.difference = std::move(d);
    return 0;
}

// Hands over the full lists, not just the newest point. live_graph must exist, so callers check
// live_stats first.
int graph_update(Session& s, PyObject* label, PyObject* stake) {
    if (!host::update_graph(s.m, s.live_graph.get(), label, s.spins.get(), s.balances.get(), stake))
        return -1;
    return status_of(host::keep_alive(s.m, s.live_graph.get()));
}

int graph_refresh(Session& s) {
    // Returning 0 here lets play_rounds call this in either mode without knowing whether a graph
    // is open.
    if (!s.live_stats) return 0;
    Ref label = from_str("Quadrill");
    if (!label) return -1;
    Ref stake = round2_now(s.m, s.bet_amount.get());
    if (!stake) return -1;
    return graph_update(s, label.get(), stake.get());
}

// Places a bet on black and takes it back 0.2 seconds later. Neither the balance nor bet_amount
// changes, so nothing is booked for it.
int anti_idle_bet(Session& s) {
    if (!host::click_on_black(s.m, s.casino.get(), s.table.get())) return -1;
    if (sleep_for(s, 0.2) < 0) return -1;
    return status_of(host::click_at_undo(s.m, s.casino.get(), s.table.get(), s.balance.get(),
                                         s.initial_balance.get()));
}

}  // namespace live
}  // namespace qd
