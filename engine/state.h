// The module state of Quadrill: the names it looks up and its small
// constants, made once per module object by the module's exec step.
//
// Keeping them in the module object rather than in process-wide statics
// means two module objects (after a re-import, or in a sub-interpreter)
// never share a cache, and every function works with its own module.
#pragma once

#include "common/lookup_cache.h"
#include "common/ref.h"
#include "functions.h"
#include "progression.h"

namespace qd {

// Every name the engine imports, binds or looks up in its namespace, in the
// built-ins, as an attribute or as a key, X(identifier, "text"), one list
// per part of the engine. No look-up goes by a C string.

// The imported modules and the built-ins; the module's own functions are
// named by their rows (functions.h), after these.
// clang-format off: one name a cell, as many cells a line as fit
#define QD_NAMES_MODULE(X)                                                   \
    X(Spinwright, "Spinwright") X(Live_Graph, "Live_Graph")                  \
    X(random, "random") X(os, "os") X(json, "json") X(time, "time")          \
    X(math, "math") X(datetime, "datetime") X(pyautogui, "pyautogui")        \
    X(Percentages, "Percentages") X(PIL, "PIL") X(Image, "Image")            \
    X(ImageTk, "ImageTk") X(iio, "iio") X(imageio_v3, "imageio.v3")          \
    X(threading, "threading")                                                \
    X(builtin_round, "round") X(builtin_print, "print")                      \
    X(builtin_open, "open") X(builtin_int, "int") X(builtin_min, "min")      \
    X(builtin_max, "max") X(builtin_range, "range")

// The host's operations and the live graph.
#define QD_NAMES_HOST(X)                                                     \
    X(LiveGraph, "LiveGraph") X(max_bets, "max_bets")                        \
    X(is_light, "is_light") X(mute, "mute")                                  \
    X(speak_message, "speak_message") X(can_I_bet, "can_I_bet")              \
    X(bet_time_closed, "bet_time_closed") X(click_at, "click_at")            \
    X(get_base_units, "get_base_units")                                      \
    X(click_at_base_unit, "click_at_base_unit")                              \
    X(find_best_combination, "find_best_combination")                        \
    X(click_on_square, "click_on_square")                                    \
    X(click_at_repeat, "click_at_repeat")                                    \
    X(click_at_double, "click_at_double")                                    \
    X(click_on_black, "click_on_black") X(click_at_undo, "click_at_undo")    \
    X(result_check, "result_check") X(format_time, "format_time")            \
    X(save_balance, "save_balance") X(save_data, "save_data")                \
    X(send_email, "send_email") X(from_addr, "from_addr")                    \
    X(update_graph, "update_graph") X(keep_alive, "keep_alive") X(run, "run")

// Settings, the stake ladder, the simulator, the estimate and the search.
#define QD_NAMES_SIMULATION(X)                                               \
    X(shuffle, "shuffle") X(choice, "choice") X(stat, "stat")                \
    X(st_size, "st_size") X(load, "load") X(get, "get") X(close, "close")    \
    X(key_pause, "pause") X(key_mins, "mins")                                \
    X(key_option_menu_mode, "option_menu_mode") X(index, "index")            \
    X(text_yes, "yes") X(text_no, "no") X(text_mode_read, "r")               \
    X(warn_default_encoding, "warn_default_encoding") X(loads, "loads")      \
    X(kw_cls, "cls") X(kw_object_hook, "object_hook")                        \
    X(kw_parse_float, "parse_float") X(kw_parse_int, "parse_int")            \
    X(kw_parse_constant, "parse_constant")                                   \
    X(kw_object_pairs_hook, "object_pairs_hook")                             \
    X(builtin_isinstance, "isinstance")                                      \
    X(default_decoder, "_default_decoder") X(decode, "decode")

// The native path's guard: what it reads of random.py and _random.
#define QD_NAMES_NATIVE(X)                                                   \
    X(native_Random, "Random") X(native_randbelow, "_randbelow")             \
    X(native_randbelow_bits, "_randbelow_with_getrandbits")                  \
    X(native_getrandbits, "getrandbits") X(native_getstate, "getstate")      \
    X(native_setstate, "setstate") X(native_len, "len")                      \
    X(native_range, "range") X(native_reversed, "reversed")                  \
    X(native_c_random, "_random")

// The live session.
#define QD_NAMES_LIVE(X)                                                     \
    X(path, "path") X(join, "join") X(makedirs, "makedirs")                  \
    X(getenv, "getenv") X(sleep, "sleep") X(ceil, "ceil") X(now, "now")      \
    X(size, "size") X(items, "items") X(strftime, "strftime")

#define QD_NAMES(X)                                                          \
    QD_NAMES_MODULE(X) QD_NAMES_HOST(X) QD_NAMES_SIMULATION(X)               \
    QD_NAMES_NATIVE(X) QD_NAMES_LIVE(X)
// clang-format on

enum class Name : int {
#define QD_NAME_ENUM(id, text) id,
    QD_NAMES(QD_NAME_ENUM)
#undef QD_NAME_ENUM
        QD_FUNCTIONS(QD_FUNCTION_NAME_ID) count_
};

constexpr int kNameCount = static_cast<int>(Name::count_);

// The native path's verdict on the generator type it met last
// (native/state_io.cpp): whether that type keeps its state in _random's own
// layout. The type is not referenced, only compared, together with its
// version tag, which no other type ever gets.
struct LayoutVerdict {
    PyTypeObject* type;
    unsigned int version_tag;
    bool direct;
};

// The three settings process_pause_mins last read out of an exact dict
// whose keys are all exact str, kept while that dict is watched and
// unchanged (common/lookup_cache.h): the dict is only compared, and the
// values are borrowed from it, which holds them until it changes or goes,
// and either moves the epoch on. `result` (owned, or null) is the tuple
// last returned for them, kept only when each value is an exact str, int
// or float, a bool or None, whose life nothing can watch: handed out again
// while nothing else holds it, else replaced by a fresh one.
struct PauseRead {
    const PyObject* data;
    std::uint64_t epoch;  // 0: nothing kept
    PyObject* values[3];
    PyObject* result;
};

// The module's memory starts zeroed: every pointer null, every verdict
// empty.
struct State {
    PyObject* names[kNameCount];  // interned str of each Name
    PyObject* two;                // the int 2, the digits of round(x, 2)
    PyObject* kwnames_from_addr;  // ("from_addr",), the keyword of send_email
    // ("cls", "object_hook", "parse_float", "parse_int", "parse_constant",
    // "object_pairs_hook"): the keywords json.load passes json.loads.
    PyObject* kwnames_json_load;
    // The six corner pairs as tuples, shared by every corner draw: tuples
    // are immutable, so only `is` could tell them from fresh ones. The list
    // that holds them is made afresh for every draw.
    PyObject* pairs[progression::kPairCount];
    PyObject* wheel;  // range(37), for a `range` that is the built-in
    // The C function behind the interpreter's own built-in round, so that a
    // looked-up `round` can be recognised; null if the built-in was not it.
    PyCFunction round_impl;
    LayoutVerdict layout;
    // The look-ups of each name in the namespace (global) and in the
    // built-ins (builtin), each kept until a watched dict changes, and the
    // interpreter's watcher id that watches them (-1: nothing is kept).
    int watcher;
    py::CachedLookup globals[kNameCount];
    py::CachedLookup builtins[kNameCount];
    PauseRead pause_read;
    // The last objects found to be posix.stat and _io.open (owned, or
    // null): a built-in function stays what it was made, so the same
    // object found again is known to be it.
    PyObject* posix_stat;
    PyObject* io_open;
    // Whether open() without an encoding warns nothing in this
    // interpreter (no -X warn_default_encoding): read once, at load.
    bool open_is_quiet;
};

// The state of this module object (`self` of every function).
inline State& state(PyObject* module) { return *static_cast<State*>(PyModule_GetState(module)); }

// The interned str of a name (borrowed; lives as long as the module).
inline PyObject* name(PyObject* module, Name id) {
    return state(module).names[static_cast<int>(id)];
}

// Fills, visits and clears a module's state (the exec step and the
// module's traverse / clear / free slots).
int state_init(PyObject* module);
int state_traverse(PyObject* module, visitproc visit, void* arg);
int state_clear(PyObject* module);

}  // namespace qd
