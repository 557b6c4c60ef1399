// Session end: the closing statistics point, the result text, the duration,
// storage and e-mail of the report through the host, and the live window's
// run loop.
#include "steps.h"

#include "../host.h"
#include "../pyops.h"
#include "support_email.h"

namespace qd {
namespace live {

namespace {

// "Won", "Lost", "Tied" or "Table Limit"; the first rule that fits.
const char* classify(Session& s, bool& ok) {
    ok = false;
    Ref target = add(s.initial_balance.get(), s.goal.get());
    if (!target) return nullptr;
    int t = ge(s.balance.get(), target.get());
    if (t < 0) return nullptr;
    ok = true;
    if (t) return "Won";
    ok = false;
    Ref after = sub(s.balance.get(), s.bet_amount.get());
    if (!after) return nullptr;
    int below = lt(after.get(), s.initial_balance.get());
    if (below < 0) return nullptr;
    if (below) {
        int moved = ne(s.balance.get(), s.initial_balance.get());
        if (moved < 0) return nullptr;
        if (moved) {
            ok = true;
            return "Lost";
        }
    }
    int tied = eq(s.balance.get(), s.initial_balance.get());
    if (tied < 0) return nullptr;
    ok = true;
    return tied ? "Tied" : "Table Limit";
}

// An address set in the environment wins over the built-in default.
Ref support_address(Session& s) {
    Ref getenv = module_attr(s.m, Name::os, Name::getenv);
    Ref name = from_str(QUADRILL_SUPPORT_EMAIL_ENV);
    if (!getenv || !name) return Ref();
    Ref v = call(getenv.get(), name.get());
    if (!v) return Ref();
    int set = truth(v.get());
    if (set < 0) return Ref();
    if (set) return v;
    return from_str(QUADRILL_SUPPORT_EMAIL);
}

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
    return Ref::steal(PyObject_CallMethod(current_date.get(), "strftime", "s", "%d/%m/%Y"));
}

}  // namespace

bool session_end(Session& s) {
    Ref last_spin = from_long(s.spin);
    if (!last_spin) return false;
    if (PyList_Append(s.spins.get(), last_spin.get()) < 0 ||
        PyList_Append(s.balances.get(), s.balance.get()) < 0)
        return false;

    if (s.live_stats) {
        Ref label = from_str("Quadrill");
        Ref zero = from_long(0);
        if (!label || !zero || !graph_update(s, label.get(), zero.get())) return false;
    }

    bool ok = false;
    const char* text = classify(s, ok);
    if (!ok) return false;
    s.result = from_str(text);
    if (!s.result) return false;

    Ref total_time = duration_text(s);
    if (!total_time) return false;
    Ref formatted_date = today_text(s);
    if (!formatted_date) return false;

    if (!host::save_balance(s.m, s.spins.get()) || !host::save_balance(s.m, s.balances.get()))
        return false;

    Ref strategy = from_str("Quadrill");
    if (!strategy) return false;
    Ref record = list_of({formatted_date.get(), s.casino.get(), strategy.get(),
                          s.base_unit.get(), s.initial_balance.get(), s.goal.get(),
                          s.balance.get(), s.result.get(), total_time.get()});
    if (!record || !host::save_data(s.m, record.get())) return false;

    Ref from_addr = support_address(s);
    if (!from_addr) return false;
    if (!host::send_email(s.m, s.casino.get(), s.table.get(), s.to_addr.get(),
                          s.result.get(), s.currency.get(), s.base_unit.get(),
                          s.initial_balance.get(), s.balance.get(), s.goal.get(),
                          total_time.get(), strategy.get(), from_addr.get()))
        return false;

    return !s.live_stats || static_cast<bool>(host::run(s.live_graph.get()));
}

}  // namespace live
}  // namespace qd
