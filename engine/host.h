// The host's operations. Every Spinwright operation and the LiveGraph class
// is looked up by name, through the module namespace, at each call, and is
// called with positional arguments only (send_email adds from_addr).
// Each returns the operation's result as a new reference, or an empty Ref
// with the exception set.
#pragma once

#include "pyops.h"

namespace qd {
namespace host {

Ref max_bets(PyObject* m, PyObject* casino, PyObject* table);
Ref is_light(PyObject* m, PyObject* casino, PyObject* table);
Ref mute(PyObject* m, PyObject* casino, PyObject* table);
Ref speak_message(PyObject* m);
Ref can_I_bet(PyObject* m, PyObject* casino, PyObject* table);
Ref bet_time_closed(PyObject* m, PyObject* casino, PyObject* table);
Ref click_at(PyObject* m, PyObject* x, PyObject* y);
Ref get_base_units(PyObject* m, PyObject* casino, PyObject* table, PyObject* currency);
Ref click_at_base_unit(PyObject* m, PyObject* casino, PyObject* table, PyObject* currency,
                       PyObject* unit, PyObject* balance, PyObject* initial_balance,
                       PyObject* version);
Ref find_best_combination(PyObject* m, PyObject* casino, PyObject* table, PyObject* currency,
                          PyObject* amount, PyObject* version);
Ref click_on_square(PyObject* m, PyObject* casino, PyObject* table, PyObject* n);
Ref click_at_repeat(PyObject* m, PyObject* casino, PyObject* table, PyObject* initial_balance,
                    PyObject* version);
Ref click_at_double(PyObject* m, PyObject* casino, PyObject* table, PyObject* initial_balance,
                    PyObject* version);
Ref click_on_black(PyObject* m, PyObject* casino, PyObject* table);
Ref click_at_undo(PyObject* m, PyObject* casino, PyObject* table, PyObject* balance,
                  PyObject* initial_balance);
Ref result_check(PyObject* m, PyObject* casino, PyObject* table);  // passes the constant 1
Ref format_time(PyObject* m, PyObject* seconds);
Ref save_balance(PyObject* m, PyObject* list);
Ref save_data(PyObject* m, PyObject* record);
// send_email(casino, table, to_addr, result, currency, base_unit,
//            initial_balance, balance, goal, total_time, "Quadrill",
//            from_addr=from_addr)
Ref send_email(PyObject* m, PyObject* casino, PyObject* table, PyObject* to_addr, PyObject* result,
               PyObject* currency, PyObject* base_unit, PyObject* initial_balance,
               PyObject* balance, PyObject* goal, PyObject* total_time, PyObject* strategy,
               PyObject* from_addr);

// LiveGraph("Live Stats", "Quadrill", "assets/Spinwright_logo.ico",
//           initial_balance)
Ref new_live_graph(PyObject* m, PyObject* initial_balance);
// The live graph's own methods.
Ref update_graph(PyObject* m, PyObject* graph, PyObject* label, PyObject* spins, PyObject* balances,
                 PyObject* stake);
Ref keep_alive(PyObject* m, PyObject* graph);
Ref run(PyObject* m, PyObject* graph);

}  // namespace host
}  // namespace qd
