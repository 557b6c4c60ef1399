// Session set-up: the settings (settings/file.cpp when `number` is 0), the
// rounding of the money amounts, the table's corner limit, the screen size,
// the wait for a usable table screen, and the first point of the live graph.
#include "steps.h"

#include "host.h"
#include "progression.h"
#include "pyops.h"

namespace qd {
namespace live {

namespace {

// Asks is_light again and again until it answers false. The two flags make the mute and the spoken
// message happen once per wait, however many turns it takes.
int light_screen_wait(Session& s) {
    bool mute_called = false, message_told = false;
    for (;;) {
        // The loop has no time limit, so a pending Ctrl-C has to be noticed here; it ends the
        // session through -1.
        if (check_signals() < 0) return -1;
        Ref light = host::is_light(s.m, s.casino.get(), s.table.get());
        if (!light) return -1;
        int t = truth(light.get());
        if (t < 0) return -1;
        if (!t) return 0;
        if (!mute_called) {
            if (!host::mute(s.m, s.casino.get(), s.table.get())) return -1;
            mute_called = true;
        }
        if (!message_told) {
            Ref seven = from_long(7);
            if (!seven) return -1;
            // Message, 7 seconds, message again; is_light is not asked during that pause, and a
            // failure at one step skips the rest.
            if (!host::speak_message(s.m) || sleep_obj(s, seven.get()) < 0 ||
                !host::speak_message(s.m))
                return -1;
            message_told = true;
        }
    }
}

int open_graph(Session& s) {
    Ref graph = host::new_live_graph(s.m, s.initial_balance.get());
    if (!graph) return -1;
    s.live_graph = std::move(graph);
    Ref label = from_str("Quadrill");
    if (!label) return -1;
    Ref xs = Ref::steal(Py_BuildValue("[i]", 0));
    if (!xs) return -1;
    Ref ys = list_of({s.initial_balance.get()});
    if (!ys) return -1;
    Ref zero = from_long(0);
    if (!zero) return -1;
    if (!host::update_graph(s.m, s.live_graph.get(), label.get(), xs.get(), ys.get(), zero.get()))
        return -1;
    return status_of(host::keep_alive(s.m, s.live_graph.get()));
}

}  // namespace

int setup(Session& s) {
    {
        Ref now = module_attr(s.m, Name::time, Name::time);
        if (!now) return -1;
        // Must stay ahead of the other steps, since duration_text measures from here.
        s.start = call(now.get());
        if (!s.start) return -1;
    }

    Ref zero = from_long(0);
    if (!zero) return -1;
    // This is Python equality, so 0.0 and False also select the settings file, while a settings
    // list compares unequal and is kept.
    int from_file = eq(s.pause_settings.get(), zero.get());
    if (from_file < 0) return -1;
    if (from_file && settings_from_file(s) < 0) return -1;

    // The goal and loss limits are later built from these values, so they are rounded before any
    // comparison. The balance starts equal to the rounded initial balance, which lets classify
    // find a tie by plain equality. base_unit is left as passed; the stake and payout steps do
    // their own rounding.
    if (!(s.initial_balance = round2_now(s.m, s.initial_balance.get()))) return -1;
    if (!(s.balance = round2_now(s.m, s.initial_balance.get()))) return -1;
    if (!(s.max_loss = round2_now(s.m, s.max_loss.get()))) return -1;
    if (!(s.goal = round2_now(s.m, s.goal.get()))) return -1;

    s.spins = Ref::steal(PyList_New(0));
    s.balances = Ref::steal(PyList_New(0));
    if (!s.spins || !s.balances) return -1;

    s.max_bets = host::max_bets(s.m, s.casino.get(), s.table.get());
    if (!s.max_bets) return -1;
    {
        Ref three = from_long(3);
        if (!three) return -1;
        // Item 3 is the limit that limit_check holds against the stake per corner. A missing item
        // raises and ends set-up.
        s.max_corner = Ref::steal(PyObject_GetItem(s.max_bets.get(), three.get()));
        if (!s.max_corner) return -1;
    }

    {
        Ref size = module_attr(s.m, Name::pyautogui, Name::size);
        if (!size) return -1;
        Ref wh = call(size.get());
        if (!wh || unpack2(wh.get(), s.screen_width, s.screen_height) < 0) return -1;
    }

    // The progression's own state starts as session.h sets it.
    if (!(s.last_balance = round2_now(s.m, s.initial_balance.get()))) return -1;
    // Needed even if no bet follows: classify subtracts bet_amount from the balance, and a mode
    // text that plays nothing goes straight to the session end.
    if (!(s.bet_amount = units_of(s, progression::kFixedRows[0].stake_units))) return -1;

    if (light_screen_wait(s) < 0) return -1;
    int live = truth(s.live_stats_arg.get());
    if (live < 0) return -1;
    // From here on the steps test this bool and do not evaluate the caller's object again. When it
    // is false, live_graph stays null.
    s.live_stats = live != 0;
    if (!s.live_stats) return 0;
    return open_graph(s);
}

}  // namespace live
}  // namespace qd
