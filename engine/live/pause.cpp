// Scheduled pauses in a losing progression: the chip for the anti-idle
// bets, the countdown shown in the live window, and the return to the table.
#include "steps.h"

#include "host.h"
#include "pyops.h"

namespace qd {
namespace live {

int pause_due(Session& s) {
    // The interval is compared with 0 before it is used as a divisor.
    Ref interval = setting(s, 0);
    if (!interval) return -1;
    Ref zero = from_long(0);
    if (!zero) return -1;
    int on = ne(interval.get(), zero.get());
    if (on <= 0) return on;
    Ref lost = from_long(s.level_pause - 1);
    if (!lost) return -1;
    Ref r = rem(lost.get(), interval.get());
    if (!r) return -1;
    int multiple = eq(r.get(), zero.get());
    if (multiple <= 0) return multiple;
    return (s.level_pause != 1 && s.pause_possibility) ? 1 : 0;
}

namespace {

// Tables where the anti-idle bet is never made.
int anti_idle_allowed(Session& s) {
    int t = casino_is_stake_us(s);
    if (t != 0) return t < 0 ? -1 : 0;
    t = table_is(s, "Pragmatic Roulette Classic");
    if (t != 0) return t < 0 ? -1 : 0;
    t = table_is(s, "Instant Roulette");
    if (t != 0) return t < 0 ? -1 : 0;
    return 1;
}

// From tick 301 on, where allowed: one anti-idle bet per stretch of light
// answers of is_light. `click` is the countdown's own state (a bet is due
// at the next light answer), kept across its ticks.
int anti_idle_tick(Session& s, bool& click) {
    int allowed = anti_idle_allowed(s);
    if (allowed <= 0) return allowed;
    Ref light = host::is_light(s.m, s.casino.get(), s.table.get());
    if (!light) return -1;
    int t = truth(light.get());
    if (t < 0) return -1;
    if (!t) {
        click = true;
    } else if (click) {
        if (anti_idle_bet(s) < 0) return -1;
        click = false;
    }
    return 0;
}

// "Pause: " followed by "%02d:%02d" % divmod(total - i, 60).
Ref tick_label(PyObject* total, long long i, PyObject* sixty) {
    Ref ii = from_long(i);
    if (!ii) return Ref();
    Ref left = sub(total, ii.get());
    if (!left) return Ref();
    Ref parts = Ref::steal(PyNumber_Divmod(left.get(), sixty));
    if (!parts) return Ref();
    Ref minutes, seconds;
    if (unpack2(parts.get(), minutes, seconds) < 0) return Ref();
    Ref args = Ref::steal(PyTuple_Pack(2, minutes.get(), seconds.get()));
    if (!args) return Ref();
    Ref fmt = from_str("%02d:%02d");
    if (!fmt) return Ref();
    Ref prefix = from_str("Pause: ");
    if (!prefix) return Ref();
    Ref timer_label = Ref::steal(PyUnicode_Format(fmt.get(), args.get()));
    if (!timer_label) return Ref();
    return Ref::steal(PyUnicode_Concat(prefix.get(), timer_label.get()));
}

int countdown(Session& s, bool& click) {
    Ref minutes_setting = setting(s, 1);
    if (!minutes_setting) return -1;
    Ref sixty = from_long(60);
    if (!sixty) return -1;
    Ref total = mul(minutes_setting.get(), sixty.get());
    if (!total) return -1;
    long long ticks = 0;
    if (range_count(total.get(), ticks) < 0) return -1;

    for (long long i = 0; i < ticks; ++i) {
        if (check_signals() < 0) return -1;
        if (i > 300 && anti_idle_tick(s, click) < 0) return -1;
        Ref label = tick_label(total.get(), i, sixty.get());
        if (!label || graph_update(s, label.get(), s.bet_amount.get()) < 0) return -1;
        if (sleep_for(s, 0.8) < 0) return -1;
    }
    Ref label = from_str("Quadrill");
    if (!label) return -1;
    return graph_update(s, label.get(), s.bet_amount.get());
}

int resync(Session& s) {
    int instant = table_is(s, "Instant Roulette");
    if (instant < 0) return -1;
    if (!instant) {
        Ref closed = host::bet_time_closed(s.m, s.casino.get(), s.table.get());
        if (!closed) return -1;
        int t = truth(closed.get());
        if (t < 0) return -1;
        // The answer of can_I_bet is not needed: it only brings the table
        // back into the current betting window.
        if (t && !host::can_I_bet(s.m, s.casino.get(), s.table.get())) return -1;
    }
    return centre_double_click(s);
}

}  // namespace

int take_pause(Session& s) {
    bool click = true;
    Ref chips = host::get_base_units(s.m, s.casino.get(), s.table.get(), s.currency.get());
    if (!chips) return -1;
    Ref min_fn = builtin(s.m, Name::builtin_min);
    if (!min_fn) return -1;
    Ref smallest = call(min_fn.get(), chips.get());
    if (!smallest) return -1;
    if (!host::click_at_base_unit(s.m, s.casino.get(), s.table.get(), s.currency.get(),
                                  smallest.get(), s.balance.get(), s.initial_balance.get(),
                                  s.version.get()))
        return -1;
    if (s.live_stats && countdown(s, click) < 0) return -1;
    return resync(s);
}

}  // namespace live
}  // namespace qd
