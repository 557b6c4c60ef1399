// The module state of Quadrill: the names it looks up and its small
// constants, made once per module object by the module's exec step.
//
// Keeping them in the module object rather than in process-wide statics
// means two module objects (after a re-import, or in a sub-interpreter)
// never share a cache, and every function works with its own module.
#pragma once

#include "../common/ref.h"

namespace qd {

// Every name the engine looks up in its namespace, in the built-ins or as
// an attribute: X(identifier, "text").
#define QD_NAMES(X)                                                          \
    X(Spinwright, "Spinwright") X(Live_Graph, "Live_Graph")                  \
    X(LiveGraph, "LiveGraph") X(random, "random") X(shuffle, "shuffle")      \
    X(choice, "choice") X(os, "os") X(path, "path") X(join, "join")          \
    X(makedirs, "makedirs") X(getenv, "getenv") X(stat, "stat")              \
    X(st_size, "st_size") X(json, "json") X(load, "load") X(get, "get")      \
    X(close, "close") X(time, "time") X(sleep, "sleep") X(math, "math")      \
    X(ceil, "ceil") X(datetime, "datetime") X(now, "now")                    \
    X(pyautogui, "pyautogui") X(size, "size")                                \
    X(builtin_round, "round") X(builtin_print, "print")                      \
    X(builtin_open, "open") X(builtin_int, "int") X(builtin_min, "min")      \
    X(builtin_max, "max") X(builtin_range, "range")                          \
    X(Quadrill_Simulator, "Quadrill_Simulator")                              \
    X(Quadrill_Percentage, "Quadrill_Percentage")                            \
    X(bet_amount_per_level, "bet_amount_per_level")                          \
    X(read_data_from_file, "read_data_from_file")                            \
    X(process_pause_mins, "process_pause_mins")                              \
    X(max_bets, "max_bets") X(is_light, "is_light") X(mute, "mute")          \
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
    X(text_yes, "yes") X(text_no, "no")

enum class Name : int {
#define QD_NAME_ENUM(id, text) id,
    QD_NAMES(QD_NAME_ENUM)
#undef QD_NAME_ENUM
    count_
};

constexpr int kNameCount = static_cast<int>(Name::count_);

struct State {
    PyObject* names[kNameCount];  // interned str of each Name
    PyObject* two;                // the int 2, the digits of round(x, 2)
    PyObject* kwnames_from_addr;  // ("from_addr",), the keyword of send_email
};

// The state of this module object (`self` of every function).
inline State& state(PyObject* module) {
    return *static_cast<State*>(PyModule_GetState(module));
}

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
