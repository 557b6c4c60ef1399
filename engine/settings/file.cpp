// The settings file of a session started with `number` 0: find it under
// APPDATA, read it through read_data_from_file and empty it (handoff.h; one
// session of the process at a time), wait for settings while it is empty,
// and turn them into the pause settings list, before the rest of
// Quadrill_Strategy's set-up.
#include <chrono>
#include <thread>

#include "handoff.h"
#include "live/helpers.h"
#include "pyops.h"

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
    Ref join = attr(s.m, path.get(), Name::join);
    if (!join) return Ref();
    Ref bb = from_str(b);
    if (!bb) return Ref();
    return call(join.get(), a, bb.get());
}

int make_folder(Session& s, PyObject* path) {
    Ref makedirs = module_attr(s.m, Name::os, Name::makedirs);
    if (!makedirs) return -1;
    Ref kwnames = Ref::steal(Py_BuildValue("(s)", "exist_ok"));
    if (!kwnames) return -1;
    PyObject* argv[] = {path, Py_True};
    return status_of(Ref::steal(PyObject_Vectorcall(makedirs.get(), argv, 1, kwnames.get())));
}

// Waits, polling, while the settings read are None: the host has not
// written the file yet. These later reads leave the file as they find it.
Ref poll_settings(Session& s, PyObject* file_path, Ref data) {
    for (;;) {
        int none = eq(data.get(), Py_None);
        if (none < 0) return Ref();
        if (!none) return data;
        nap_without_gil();
        if (check_signals() < 0) return Ref();
        HandoffTurn mine;  // never a read while another session empties the file
        if (mine.take() < 0) return Ref();
        data = call_module_fn(s, Name::read_data_from_file, file_path);
        if (!data) return Ref();
    }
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
    if (!space) return -1;
    Ref empty = from_str("");
    if (!empty) return -1;
    Ref zero_text = from_str("0");
    if (!zero_text) return -1;
    PyObject* values[] = {Py_False, space.get(), empty.get(), Py_None, zero_text.get()};
    for (PyObject* v : values) {
        int t = eq(pause, v);
        if (t != 0) return t;
    }
    return 0;
}

// [pause, pause_time, mode] from the settings read.
Ref pause_list(Session& s, PyObject* data) {
    Ref pause = pause_item(s, data, 0);
    if (!pause) return Ref();
    int off = means_no_pause(pause.get());
    if (off < 0) return Ref();
    if (off) {
        pause = from_long(0);
    } else {
        Ref raw = pause_item(s, data, 0);
        if (!raw) return Ref();
        pause = to_int(s, raw.get());
    }
    if (!pause) return Ref();

    Ref pause_time;
    Ref zero = from_long(0);
    if (!zero) return Ref();
    int on = ne(pause.get(), zero.get());
    if (on < 0) return Ref();
    if (on) {
        Ref raw = pause_item(s, data, 1);
        if (!raw) return Ref();
        pause_time = to_int(s, raw.get());
    } else {
        pause_time = from_long(0);
    }
    if (!pause_time) return Ref();

    Ref mode = pause_item(s, data, 2);
    if (!mode) return Ref();
    return list_of({pause.get(), pause_time.get(), mode.get()});
}

}  // namespace

int settings_from_file(Session& s) {
    Ref appdata;
    {
        Ref getenv = module_attr(s.m, Name::os, Name::getenv);
        if (!getenv) return -1;
        Ref name = from_str("APPDATA");
        if (!name) return -1;
        appdata = call(getenv.get(), name.get());
        if (!appdata) return -1;
    }
    Ref user_data_path = join_path(s, appdata.get(), "Orvanto_Roulette");
    if (!user_data_path || make_folder(s, user_data_path.get()) < 0) return -1;
    Ref file_path = join_path(s, user_data_path.get(), "form_data.txt");
    if (!file_path) return -1;

    Ref first;
    {
        HandoffTurn mine;
        if (mine.take() < 0) return -1;
        first = first_settings_read(s, file_path.get());
        if (!first) return -1;
    }
    Ref data = poll_settings(s, file_path.get(), std::move(first));
    if (!data) return -1;
    Ref list = pause_list(s, data.get());
    if (!list) return -1;
    s.pause_settings = std::move(list);
    return 0;
}

}  // namespace live
}  // namespace qd
