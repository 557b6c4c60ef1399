// Session end: the closing statistics point, the result text, the duration,
// storage and e-mail of the report through the host, and the live window's
// run loop.
#include "steps.h"

#include "host.h"
#include "pyops.h"
#include "support_email.h"

namespace qd {
namespace live {

namespace {

// "Won", "Lost", "Tied" or "Table Limit"; the first rule that fits.
Ref classify(Session& s) {
    // Goal first: from 100 with a goal of 20, a balance of 120 or more is "Won" whatever
    // bet_amount holds.
    Ref target = add(s.initial_balance.get(), s.goal.get());
    if (!target) return Ref();
    int t = ge(s.balance.get(), target.get());
    if (t < 0) return Ref();
    if (t) return from_str("Won");
    // bet_amount is the last stake worked out, and after Bet::stop the refused one. From 100, a
    // balance of 95 with a stake of 10 leaves 85, below the start, so "Lost"; a balance of 110
    // with a stake of 5 leaves 105 and ends as "Table Limit".
    Ref after = sub(s.balance.get(), s.bet_amount.get());
    if (!after) return Ref();
    int below = lt(after.get(), s.initial_balance.get());
    if (below < 0) return Ref();
    if (below) {
        int moved = ne(s.balance.get(), s.initial_balance.get());
        if (moved < 0) return Ref();
        if (moved) return from_str("Lost");
    }
    // A balance equal to the start gets here even when the next stake would go below it, because
    // the `moved` test lets it through to "Tied".
    int tied = eq(s.balance.get(), s.initial_balance.get());
    if (tied < 0) return Ref();
    return from_str(tied ? "Tied" : "Table Limit");
}

// An address set in the environment wins over the built-in default.
Ref support_address(Session& s) {
    Ref getenv = module_attr(s.m, Name::os, Name::getenv);
    if (!getenv) return Ref();
    Ref name = from_str(QUADRILL_SUPPORT_EMAIL_ENV);
    if (!name) return Ref();
    Ref v = call(getenv.get(), name.get());
    if (!v) return Ref();
    // getenv gives None for an unset variable; that is false, so the built-in default is used.
    int set = truth(v.get());
    if (set < 0) return Ref();
    if (set) return v;
    return from_str(QUADRILL_SUPPORT_EMAIL);
}

// Counts from s.start, taken as set-up begins, so the wait for the table screen is included. int()
// drops the fraction: 75.9 seconds reach format_time as 75.
Ref duration_text(Session& s) {
    Ref now = module_attr(s.m, Name::time, Name::time);
    if (!now) return Ref();
    Ref end = call(now.get());
    if (!end) return Ref();
    Ref elapsed = sub(end.get(), s.start.get());
    if (!elapsed) return Ref();
    Ref int_fn = builtin(s.m, Name::builtin_int);
    if (!int_fn) return Ref();
    Ref seconds = call(int_fn.get(), elapsed.get());
    if (!seconds) return Ref();
    return host::format_time(s.m, seconds.get());
}

Ref today_text(Session& s) {
    Ref now = module_attr(s.m, Name::datetime, Name::now);
    if (!now) return Ref();
    Ref current_date = call(now.get());
    if (!current_date) return Ref();
    Ref format = from_str("%d/%m/%Y");
    if (!format) return Ref();
    return call_method(s.m, current_date.get(), Name::strftime, format.get());
}

}  // namespace

int session_end(Session& s) {
    // The closing point sits at spin itself, while progress_point uses spin - 1. After 3 results
    // spin is 4, so this x differs from the 3 that a refused bet's round has already added.
    Ref last_spin = from_long(s.spin);
    if (!last_spin) return -1;
    if (PyList_Append(s.spins.get(), last_spin.get()) < 0 ||
        PyList_Append(s.balances.get(), s.balance.get()) < 0)
        return -1;

    // live_graph is null without live statistics, so the check must stay. The stake shown is 0
    // rather than bet_amount, which may hold a refused stake.
    if (s.live_stats) {
        Ref label = from_str("Quadrill");
        if (!label) return -1;
        Ref zero = from_long(0);
        if (!zero || graph_update(s, label.get(), zero.get()) < 0) return -1;
    }

    // Replaces the last winning number. It has to come before the record and the e-mail, which
    // both carry this text.
    s.result = classify(s);
    if (!s.result) return -1;

    // Taken before the storage and mail calls, so their time is not part of the reported duration.
    Ref total_time = duration_text(s);
    if (!total_time) return -1;
    Ref formatted_date = today_text(s);
    if (!formatted_date) return -1;

    // The same host function takes both lists, so only the order tells them apart here: spins
    // first, then balances.
    if (!host::save_balance(s.m, s.spins.get()) || !host::save_balance(s.m, s.balances.get()))
        return -1;

    Ref strategy = from_str("Quadrill");
    if (!strategy) return -1;
    Ref record = list_of({formatted_date.get(), s.casino.get(), strategy.get(), s.base_unit.get(),
                          s.initial_balance.get(), s.goal.get(), s.balance.get(), s.result.get(),
                          total_time.get()});
    if (!record || !host::save_data(s.m, record.get())) return -1;

    // The record has been handed over by now, so a failure in the address lookup or in send_email
    // does not keep it from save_data.
    Ref from_addr = support_address(s);
    if (!from_addr) return -1;
    if (!host::send_email(s.m, s.casino.get(), s.table.get(), s.to_addr.get(), s.result.get(),
                          s.currency.get(), s.base_unit.get(), s.initial_balance.get(),
                          s.balance.get(), s.goal.get(), total_time.get(), strategy.get(),
                          from_addr.get()))
        return -1;

    // The window's loop runs last, when storage and mail are done, so however long it lasts it
    // cannot hold up the report.
    if (!s.live_stats) return 0;
    return status_of(host::run(s.m, s.live_graph.get()));
}

}  // namespace live
}  // namespace qd
