// One exact session (exact_session.h): the set-up, the refusal of a session
// that can never end, then the rounds, every step the Python operation on
// the objects passed.
#include "exact_session.h"

namespace qd {
namespace exact {

int play_rounds(ExactSession& s) {
    LetThreadsRun let_threads_run;
    for (;;) {
        if (PyErr_CheckSignals() < 0) return -1;
        let_threads_run();
        int go_on = below_target(s);
        if (go_on <= 0) {
            if (go_on < 0) return -1;
            break;
        }
        if (!s.session && corner_draw(s.m, s.corners) < 0) return -1;
        if (stake(s) < 0) return -1;
        int plays = floor_holds(s);
        if (plays <= 0) {
            if (plays < 0) return -1;
            break;
        }
        if (settle(s) < 0) return -1;
    }
    Ref target = add(s.initial_balance.get(), s.goal.get());
    if (!target) return -1;
    return ge(s.balance.get(), target.get());
}

int play_session(PyObject* m, const Amounts& a) {
    ExactSession s(m, a.base_unit);
    if (set_up(s, a) < 0) return -1;
    if (refuse_endless_session(s) < 0) return -1;
    return play_rounds(s);
}

}  // namespace exact
}  // namespace qd
