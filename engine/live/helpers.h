// Small helpers of the live session that are not table steps: sleeps
// through the module's `time`, text tests on the session's names, amounts
// in units, the pause settings, and the interpreter's own unpacking and
// counting rules.
#pragma once

#include "session.h"

#include <initializer_list>

namespace qd {
namespace live {

// time.sleep(seconds), with `time` looked up in the module at each sleep.
int sleep_for(Session& s, double seconds);
int sleep_obj(Session& s, PyObject* seconds);

// casino == "Stake_us"; table == text. 1, 0, or -1 on error.
int casino_is_stake_us(Session& s);
int table_is(Session& s, const char* name);

// k * value, with k as a Python int on the left operand, as the strategy
// writes its products.
Ref times(long k, PyObject* value);

// round(base_unit, 2) and round(k * base_unit, 2).
Ref unit(Session& s);
Ref units_of(Session& s, long k);

// 2 ** (level - 1) as a Python int.
Ref power_of_level(Session& s);

// pause_settings[index], read afresh each time.
Ref setting(Session& s, long index);

// Ctrl-C ends a polling loop promptly.
int check_signals();

// A new list of the given items (each gets a reference of the list's own).
Ref list_of(std::initializer_list<PyObject*> items);

// `a, b = value` with the interpreter's messages.
int unpack2(PyObject* value, Ref& a, Ref& b);

// The number of passes of `for _ in range(count)`.
int range_count(PyObject* count, long long& out);

}  // namespace live
}  // namespace qd
