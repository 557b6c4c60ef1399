// Session set-up: where the settings come from, the rounding of the money
// amounts, the table's corner limit, the screen size, the wait for a usable
// table screen, and the first point of the live graph.
#include "steps.h"

#include <chrono>
#include <thread>

#include "../host.h"
#include "../progression.h"
#include "../pyops.h"

namespace qd {
namespace live {

namespace {

// The host writes the settings file while we poll it: give its threads the
// interpreter between attempts instead of spinning on the GIL. This wait
// is not a pacing sleep of the session, so it does not go through `time`.
void nap_without_gil() {
    Py_BEGIN_ALLOW_THREADS
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Py_END_ALLOW_THREADS
}

Ref call_module_fn(Session& s, Name id, PyObject* arg) {
    Ref fn = global(s.m, id);
    if (!fn) return Ref();
    return call(fn.get(), arg);
}

Ref join_path(Session& s, PyObject* a, const char* b) {
    Ref path = module_attr(s.m, Name::os, Name::path);
    if (!path) return Ref();
    Ref join = attr(path.get(), "join");
    Ref bb = from_str(b);
    if (!join || !bb) return Ref();
    return call(join.get(), a, bb.get());
}

bool make_folder(Session& s, PyObject* path) {
    Ref makedirs = module_attr(s.m, Name::os, Name::makedirs);
    if (!makedirs) return false;
    Ref kwnames = Ref::steal(Py_BuildValue("(s)", "exist_ok"));
    if (!kwnames) return false;
    PyObject* argv[] = {path, Py_True};
    return static_cast<bool>(
        Ref::steal(PyObject_Vectorcall(makedirs.get(), argv, 1, kwnames.get())));
}

// open(file_path, "w") closed at once: the file is left empty.
bool empty_file(Session& s, PyObject* file_path) {
    Ref open_fn = builtin(s.m, Name::builtin_open);
    Ref mode = from_str("w");
    if (!open_fn || !mode) return false;
    Ref f = call(open_fn.get(), file_path, mode.get());
    if (!f) return false;
    return static_cast<bool>(Ref::steal(PyObject_CallMethod(f.get(), "close", nullptr)));
}

// Item k of a fresh process_pause_mins(data).
Ref pause_item(Session& s, PyObject* data, long k) {
    Ref t = call_module_fn(s, Name::process_pause_mins, data);
    if (!t) return Ref();
    Ref key = from_long(k);
    if (!key) return Ref();
    return Ref::steal(PyObject_GetItem(t.get(), key.get()));
}

Ref to_int(Session& s, PyObject* v) {
    Ref fn = builtin(s.m, Name::builtin_int);
    if (!fn) return Ref();
    return call(fn.get(), v);
}

// The values of the pause item that mean "no pause", in the order tested.
int means_no_pause(PyObject* pause) {
    Ref space = from_str(" ");
    Ref empty = from_str("");
    Ref zero_text = from_str("0");
    if (!space || !empty || !zero_text) return -1;
    PyObject* values[] = {Py_False, space.get(), empty.get(), Py_None, zero_text.get()};
    for (PyObject* v : values) {
        int t = eq(pause, v);
        if (t != 0) return t;
    }
    return 0;
}

bool settings_from_file(Session& s) {
    Ref appdata;
    {
        Ref getenv = module_attr(s.m, Name::os, Name::getenv);
        Ref name = from_str("APPDATA");
        if (!getenv || !name) return false;
        appdata = call(getenv.get(), name.get());
        if (!appdata) return false;
    }
    Ref user_data_path = join_path(s, appdata.get(), "Orvanto_Roulette");
    if (!user_data_path || !make_folder(s, user_data_path.get())) return false;
    Ref file_path = join_path(s, user_data_path.get(), "form_data.txt");
    if (!file_path) return false;

    Ref data = call_module_fn(s, Name::read_data_from_file, file_path.get());
    if (!data) return false;
    // Emptied right after the first read, whatever it returned, so the same
    // settings never start a second session.
    if (!empty_file(s, file_path.get())) return false;
    for (;;) {
        int none = eq(data.get(), Py_None);
        if (none < 0) return false;
        if (!none) break;
        nap_without_gil();
        if (!check_signals()) return false;
        data = call_module_fn(s, Name::read_data_from_file, file_path.get());
        if (!data) return false;
    }

    Ref pause = pause_item(s, data.get(), 0);
    if (!pause) return false;
    int off = means_no_pause(pause.get());
    if (off < 0) return false;
    if (off) {
        pause = from_long(0);
    } else {
        Ref raw = pause_item(s, data.get(), 0);
        if (!raw) return false;
        pause = to_int(s, raw.get());
    }
    if (!pause) return false;

    Ref pause_time;
    Ref zero = from_long(0);
    if (!zero) return false;
    int on = ne(pause.get(), zero.get());
    if (on < 0) return false;
    if (on) {
        Ref raw = pause_item(s, data.get(), 1);
        if (!raw) return false;
        pause_time = to_int(s, raw.get());
    } else {
        pause_time = from_long(0);
    }
    if (!pause_time) return false;

    Ref mode = pause_item(s, data.get(), 2);
    if (!mode) return false;
    Ref list = list_of({pause.get(), pause_time.get(), mode.get()});
    if (!list) return false;
    s.pause_settings = std::move(list);
    return true;
}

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
