// The table steps of one betting round, shared by both modes (steps.h).
// Every sleep goes through the module's `time`, and every amount is Python
// arithmetic, as in tests/live_model.py.
#include "steps.h"

#include "../host.h"
#include "../pyops.h"

namespace qd {
namespace live {

int round_opening(Session& s) {
    Ref open = host::can_I_bet(s.m, s.casino.get(), s.table.get());
    if (!open) return -1;
    return truth(open.get());
}

bool progress_point(Session& s) {
    Ref x = from_long(s.spin - 1);
    if (!x) return false;
    return PyList_Append(s.spins.get(), x.get()) == 0 &&
           PyList_Append(s.balances.get(), s.balance.get()) == 0;
}

bool centre_double_click(Session& s) {
    // True division: an odd screen size gives a fractional centre.
    Ref two = from_long(2);
    if (!two) return false;
    for (int i = 0; i < 2; ++i) {
        Ref x = truediv(s.screen_width.get(), two.get());
        if (!x) return false;
        Ref y = truediv(s.screen_height.get(), two.get());
        if (!y) return false;
        if (!host::click_at(s.m, x.get(), y.get())) return false;
        if (i == 0 && !sleep_for(s, 0.01)) return false;
    }
    return true;
}

int limit_check(Session& s, long corners) {
    // Loss limit first; the corner limit is consulted only when it passes.
    Ref after = sub(s.balance.get(), s.bet_amount.get());
    if (!after) return -1;
    Ref floor = sub(s.initial_balance.get(), s.max_loss.get());
    if (!floor) return -1;
    int below = lt(after.get(), floor.get());
    if (below != 0) return below;
    Ref k = from_long(corners);
    if (!k) return -1;
    Ref per = truediv(s.bet_amount.get(), k.get());
    if (!per) return -1;
    Ref per2 = round2(s.m, per.get());
    if (!per2) return -1;
    return gt(per2.get(), s.max_corner.get());
}

bool stake_of_units(Session& s, long units) {
    Ref u = unit(s);
    if (!u) return false;
    Ref v = times(units, u.get());
    if (!v) return false;
    s.bet_amount = std::move(v);
    return true;
}

bool select_chip(Session& s, PyObject* chip) {
    return static_cast<bool>(host::click_at_base_unit(
        s.m, s.casino.get(), s.table.get(), s.currency.get(), chip, s.balance.get(),
        s.initial_balance.get(), s.version.get()));
}

bool chip_placement(Session& s, PyObject* amount, int first, int count) {
    Ref mapping = host::find_best_combination(s.m, s.casino.get(), s.table.get(),
                                              s.currency.get(), amount, s.version.get());
    if (!mapping) return false;
    // One chip per corner per pass: 1, 2, 3, 4, 1, 2, 3, 4, ...
    return each_chip(s, mapping.get(), [&](long long times) {
        for (long long t = 0; t < times; ++t) {
            for (int c = first; c < first + count; ++c) {
                if (!host::click_on_square(s.m, s.casino.get(), s.table.get(),
                                           s.corners.n[c].get()))
                    return false;
                if (!sleep_for(s, 0.01)) return false;
            }
        }
        return true;
    });
}

bool repeat_press(Session& s) {
    return static_cast<bool>(host::click_at_repeat(s.m, s.casino.get(), s.table.get(),
                                                   s.initial_balance.get(),
                                                   s.version.get()));
}

namespace {

// Sleeps `on_stake_us` seconds when the casino is "Stake_us", else
// `elsewhere` seconds; 0 means no sleep at all.
bool casino_wait(Session& s, double on_stake_us, double elsewhere) {
    int stake = casino_is_stake_us(s);
    if (stake < 0) return false;
    double seconds = stake ? on_stake_us : elsewhere;
    return seconds == 0 || sleep_for(s, seconds);
}

}  // namespace

bool settle_delay(Session& s) { return casino_wait(s, 0.5, 0.2); }

bool double_press(Session& s) {
    return static_cast<bool>(host::click_at_double(s.m, s.casino.get(), s.table.get(),
                                                   s.initial_balance.get(),
                                                   s.version.get()));
}

bool stake_extra(Session& s) { return casino_wait(s, 0.4, 0); }

namespace {

// balance = round(balance + amount, 2), or minus it.
bool book_amount(Session& s, PyObject* amount, bool add_it) {
    Ref b = add_it ? add(s.balance.get(), amount) : sub(s.balance.get(), amount);
    if (!b) return false;
    Ref r = round2(s.m, b.get());
    if (!r) return false;
    s.balance = std::move(r);
    return true;
}

}  // namespace

bool credit(Session& s, PyObject* amount) { return book_amount(s, amount, true); }

bool stake_deduction(Session& s) {
    Ref stake = round2(s.m, s.bet_amount.get());
    return stake && book_amount(s, stake.get(), false);
}

int result_wait(Session& s) {
    Ref closed = host::bet_time_closed(s.m, s.casino.get(), s.table.get());
    if (!closed) return -1;
    int t = truth(closed.get());
    if (t <= 0) return t;
    Ref open = host::can_I_bet(s.m, s.casino.get(), s.table.get());
    if (!open) return -1;
    t = truth(open.get());
    if (t <= 0) return t;
    s.spin += 1;
    Ref result = host::result_check(s.m, s.casino.get(), s.table.get());
    if (!result) return -1;
    s.result = std::move(result);
    return 1;
}

bool payout(Session& s, PyObject* m) {
    Ref won = mul(m, s.base_unit.get());
    if (!won) return false;
    Ref won2 = round2(s.m, won.get());
    return won2 && credit(s, won2.get());
}

bool payout_units(Session& s, long m) {
    Ref mm = from_long(m);
    return mm && payout(s, mm.get());
}

bool set_last_balance(Session& s) {
    Ref r = round2(s.m, s.balance.get());
    if (!r) return false;
    s.last_balance = std::move(r);
    return true;
}

bool set_difference(Session& s) {
    Ref d = sub(s.last_balance.get(), s.balance.get());
    if (!d) return false;
    s.difference = std::move(d);
    return true;
}

bool graph_update(Session& s, PyObject* label, PyObject* stake) {
    return host::update_graph(s.live_graph.get(), label, s.spins.get(), s.balances.get(),
                              stake) &&
           host::keep_alive(s.live_graph.get());
}

bool graph_refresh(Session& s) {
    if (!s.live_stats) return true;
    Ref label = from_str("Quadrill");
    if (!label) return false;
    Ref stake = round2(s.m, s.bet_amount.get());
    if (!stake) return false;
    return graph_update(s, label.get(), stake.get());
}

bool anti_idle_bet(Session& s) {
    if (!host::click_on_black(s.m, s.casino.get(), s.table.get())) return false;
    if (!sleep_for(s, 0.2)) return false;
    return static_cast<bool>(host::click_at_undo(s.m, s.casino.get(), s.table.get(),
                                                 s.balance.get(),
                                                 s.initial_balance.get()));
}

}  // namespace live
}  // namespace qd
