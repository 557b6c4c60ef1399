// Session set-up: the settings (settings_file.cpp when `number` is 0), the
// rounding of the money amounts, the table's corner limit, the screen size,
// the wait for a usable table screen, and the first point of the live graph.
#include "steps.h"

#include "../host.h"
#include "../progression.h"
#include "../pyops.h"

namespace qd {
namespace live {

namespace {

bool light_screen_wait(Session& s) {
    bool mute_called = false, message_told = false;
    for (;;) {
        if (!check_signals()) return false;
        Ref light = host::is_light(s.m, s.casino.get(), s.table.get());
        if (!light) return false;
        int t = truth(light.get());
        if (t < 0) return false;
        if (!t) return true;
        if (!mute_called) {
            if (!host::mute(s.m, s.casino.get(), s.table.get())) return false;
            mute_called = true;
        }
        if (!message_told) {
            Ref seven = from_long(7);
            if (!seven) return false;
            if (!host::speak_message(s.m) || !sleep_obj(s, seven.get()) ||
                !host::speak_message(s.m))
                return false;
            message_told = true;
        }
    }
}

bool open_graph(Session& s) {
    Ref graph = host::new_live_graph(s.m, s.initial_balance.get());
    if (!graph) return false;
    s.live_graph = std::move(graph);
    Ref label = from_str("Quadrill");
    Ref xs = Ref::steal(Py_BuildValue("[i]", 0));
    Ref ys = list_of({s.initial_balance.get()});
    Ref zero = from_long(0);
    if (!label || !xs || !ys || !zero) return false;
    return host::update_graph(s.live_graph.get(), label.get(), xs.get(), ys.get(),
                              zero.get()) &&
           host::keep_alive(s.live_graph.get());
}

}  // namespace

bool setup(Session& s) {
    {
        Ref now = module_attr(s.m, Name::time, Name::time);
        if (!now) return false;
        s.start = call(now.get());
        if (!s.start) return false;
    }

    Ref zero = from_long(0);
    if (!zero) return false;
    int from_file = eq(s.pause_settings.get(), zero.get());
    if (from_file < 0) return false;
    if (from_file && !settings_from_file(s)) return false;

    if (!(s.initial_balance = round2(s.m, s.initial_balance.get()))) return false;
    if (!(s.balance = round2(s.m, s.initial_balance.get()))) return false;
    if (!(s.max_loss = round2(s.m, s.max_loss.get()))) return false;
    if (!(s.goal = round2(s.m, s.goal.get()))) return false;

    s.spin = 1;
    s.spins = Ref::steal(PyList_New(0));
    s.balances = Ref::steal(PyList_New(0));
    if (!s.spins || !s.balances) return false;

    s.max_bets = host::max_bets(s.m, s.casino.get(), s.table.get());
    if (!s.max_bets) return false;
    {
        Ref three = from_long(3);
        if (!three) return false;
        s.max_corner = Ref::steal(PyObject_GetItem(s.max_bets.get(), three.get()));
        if (!s.max_corner) return false;
    }

    {
        Ref size = module_attr(s.m, Name::pyautogui, Name::size);
        if (!size) return false;
        Ref wh = call(size.get());
        if (!wh || !unpack2(wh.get(), s.screen_width, s.screen_height)) return false;
    }

    s.in_progression = false;
    s.level = 1;
    s.i_passed = false;
    if (!(s.last_balance = round2(s.m, s.initial_balance.get()))) return false;
    if (!(s.bet_amount = units_of(s, progression::kFixedRows[0].stake_units))) return false;
    s.difference_applied = false;
    s.pause_possibility = false;
    s.level_pause = 1;

    if (!light_screen_wait(s)) return false;
    int live = truth(s.live_stats_arg.get());
    if (live < 0) return false;
    s.live_stats = live != 0;
    return !s.live_stats || open_graph(s);
}

}  // namespace live
}  // namespace qd
