// The host's operations. Every Spinwright operation and the LiveGraph class
// is looked up by name, through the module namespace, at each call, and is
// called with positional arguments only (send_email adds from_addr).
// Each returns the operation's result as a new reference, or an empty Ref
// with the exception set.
#pragma once

#include "pyops.h"

namespace qd {
namespace host {

using O = PyObject*;

Ref max_bets(O m, O casino, O table);
Ref is_light(O m, O casino, O table);
Ref mute(O m, O casino, O table);
Ref speak_message(O m);
Ref can_I_bet(O m, O casino, O table);
Ref bet_time_closed(O m, O casino, O table);
Ref click_at(O m, O x, O y);
Ref get_base_units(O m, O casino, O table, O currency);
Ref click_at_base_unit(O m, O casino, O table, O currency, O unit, O balance,
                       O initial_balance, O version);
Ref find_best_combination(O m, O casino, O table, O currency, O amount, O version);
Ref click_on_square(O m, O casino, O table, O n);
Ref click_at_repeat(O m, O casino, O table, O initial_balance, O version);
Ref click_at_double(O m, O casino, O table, O initial_balance, O version);
Ref click_on_black(O m, O casino, O table);
Ref click_at_undo(O m, O casino, O table, O balance, O initial_balance);
Ref result_check(O m, O casino, O table);  // passes the constant 1
Ref format_time(O m, O seconds);
Ref save_balance(O m, O list);
Ref save_data(O m, O record);
// send_email(casino, table, to_addr, result, currency, base_unit,
//            initial_balance, balance, goal, total_time, "Quadrill",
//            from_addr=from_addr)
Ref send_email(O m, O casino, O table, O to_addr, O result, O currency,
               O base_unit, O initial_balance, O balance, O goal,
               O total_time, O strategy, O from_addr);

// LiveGraph("Live Stats", "Quadrill", "assets/Spinwright_logo.ico",
//           initial_balance)
Ref new_live_graph(O m, O initial_balance);
Ref update_graph(O graph, O label, O spins, O balances, O stake);
Ref keep_alive(O graph);
Ref run(O graph);

}  // namespace host
}  // namespace qd
