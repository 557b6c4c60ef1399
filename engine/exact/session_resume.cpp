// The exact session taking over from a native one (native/point.h): the
// state the native session reached, as the objects the exact session holds
// at the top of that round (the balance, the break-even mark, the level and
// its flags, the corners drawn), then its rounds.
#include "exact_session.h"
#include "progression.h"

namespace qd {
namespace exact {

namespace {

namespace pg = progression;

// An amount as the interpreter holds it: a float, or an int of that value.
Ref amount(double value, bool is_int) {
    return is_int ? Ref::steal(PyLong_FromDouble(value)) : from_double(value);
}

// The flags at the top of a round at `level`, as far as anything reads
// them. At levels 1 to 3 i_passed is false (only a doubling level sets it,
// and only a reset leaves those levels). From level 4 on the stake is the
// level's own whether it is computed afresh or repeated (exact_session.h,
// stake()), so the flags that compute it afresh give the same bet_amount,
// and the next spin at a doubling level sets both flags as ever.
void set_flags(ExactSession& s, long long level) {
    s.level = level;
    s.session = level > 1;
    s.i_passed = level > pg::kFirstDoublingLevel;
    s.can_i_double = level > pg::kFirstDoublingLevel;
}

}  // namespace

int play_from(PyObject* m, const Amounts& a, const native::SessionPoint& at) {
    ExactSession s(m, a.base_unit);
    if (set_up(s, a) < 0) return -1;
    // The native path took only exact ints and floats. An int balance
    // stays one while every stake and payout is an int (an int base unit);
    // else the first stake made it a float. The mark is only compared, and
    // an int and a float of one value compare alike.
    const bool ints = PyLong_CheckExact(s.initial_balance.get()) &&
                      (PyLong_CheckExact(a.base_unit) || !at.staked);
    s.balance = amount(at.balance, ints);
    if (!s.balance) return -1;
    s.last_balance = amount(at.last_balance, ints);
    if (!s.last_balance) return -1;
    set_flags(s, at.level);
    if (s.session && corners_covering(at.first4, at.first5, at.all6, s.corners) < 0) return -1;
    return play_rounds(s);
}

}  // namespace exact
}  // namespace qd
